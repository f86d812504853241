#include "hub_strip.h"

#include "ui/icons.h"
#include "ui/palette.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

HubStrip::HubStrip(QWidget* parent)
    : QFrame(parent),
      _text(AppTheme::label(QString(), AppTheme::font(13, QFont::DemiBold), QColor::fromRgba(palette::danger), this)),
      _startHub(new QPushButton(QStringLiteral("Start Hub"), this))
{
    setObjectName(QStringLiteral("hubStrip"));
    setStyleSheet(QStringLiteral("#hubStrip { background: %1; border-bottom: 1px solid %2; }")
                      .arg(palette::css(palette::danger, 0.12), palette::css(palette::danger, 0.35)));
    _text->setObjectName(QStringLiteral("hubStripText"));
    _text->setTextFormat(Qt::PlainText);
    QLabel* icon = icons::label(QStringLiteral("cloud_off"), 18, QColor::fromRgba(palette::danger), this);
    _startHub->setObjectName(QStringLiteral("startHubButton"));
    _startHub->setFocusPolicy(Qt::StrongFocus);
    _startHub->setCursor(Qt::PointingHandCursor);
    connect(_startHub, &QPushButton::clicked, this, &HubStrip::startHubClicked);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 12, 6);
    row->setSpacing(8);
    row->addWidget(icon);
    row->addWidget(_text, 1);
    row->addWidget(_startHub);
}

void HubStrip::display(const QString& text, bool offerStart, bool starting)
{
    _text->setText(text);
    // A screen reader says what the strip says.
    setAccessibleName(text);
    _startHub->setVisible(offerStart);
    _startHub->setEnabled(!starting);
}
