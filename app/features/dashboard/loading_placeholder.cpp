#include "loading_placeholder.h"

#include "ui/palette.h"
#include "ui/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

QFrame* placeholderBlock(int width, int height, int radius)
{
    auto* block = new QFrame;
    block->setFixedSize(width, height);
    block->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(palette::css(palette::placeholder)).arg(radius));
    return block;
}

} // namespace

LoadingPlaceholder::LoadingPlaceholder(QWidget* parent) : ScrollArea(parent)
{
    auto* cards = new QWidget;
    auto* list = new QVBoxLayout(cards);
    list->setContentsMargins(16, 16, 16, 16);
    list->setSpacing(8);
    for (int i = 0; i < 6; ++i) {
        auto* card = new QFrame;
        AppTheme::makeCard(*card);
        card->setFixedHeight(60);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(12);
        row->addWidget(placeholderBlock(40, 40, 8));
        auto* bars = new QVBoxLayout;
        bars->setSpacing(8);
        bars->addStretch();
        bars->addWidget(placeholderBlock(150, 12, 4));
        bars->addWidget(placeholderBlock(100, 8, 4));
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
    setWidget(cards);
}
