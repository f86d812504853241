#include "loading_placeholder.h"

#include "ui/palette.h"
#include "ui/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// One grey block of a card, painted: a style sheet of its own would give each of the
// eighteen a style of its own to make and polish.
class Block : public QWidget {
public:
    Block(int width, int height, int radius, QWidget* parent) : QWidget(parent), _radius(radius)
    {
        setFixedSize(width, height);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(palette::placeholder));
        painter.drawRoundedRect(rect(), _radius, _radius);
    }

private:
    const int _radius;
};

} // namespace

LoadingPlaceholder::LoadingPlaceholder(QWidget* parent) : ScrollArea(parent)
{
    // The cards are made in place: a tree moved in afterwards is restyled once more.
    auto* cards = new QWidget;
    setWidget(cards);
    auto* list = new QVBoxLayout(cards);
    list->setContentsMargins(16, 16, 16, 16);
    list->setSpacing(8);
    for (int i = 0; i < 6; ++i) {
        auto* card = new QFrame(cards);
        AppTheme::makeCard(*card);
        card->setFixedHeight(60);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(12);
        row->addWidget(new Block(40, 40, 8, card));
        auto* bars = new QVBoxLayout;
        bars->setSpacing(8);
        bars->addStretch();
        bars->addWidget(new Block(150, 12, 4, card));
        bars->addWidget(new Block(100, 8, 4, card));
        bars->addStretch();
        row->addLayout(bars);
        row->addStretch();
        list->addWidget(card);
    }
    list->addStretch();

    setObjectName(QStringLiteral("loadingSkeleton"));
    setAccessibleName(QStringLiteral("Loading"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
}
