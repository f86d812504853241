#include "usb_overlay.h"

#include "ui/accessible.h"
#include "ui/icons.h"
#include "ui/palette.h"
#include "ui/theme.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

UsbOverlay::UsbOverlay(QWidget* parent) : QWidget(parent), _checkAgain(new QPushButton(QStringLiteral("Check Again")))
{
    accessible::provide<UsbOverlay, accessible::FocusedThroughProxy>();
    setObjectName(QStringLiteral("usbOverlay"));

    QLabel* icon = icons::label(QStringLiteral("usb"), 80, QColor::fromRgba(palette::danger));
    QLabel* heading = AppTheme::label(QStringLiteral("⚠️ USB STORAGE DISCONNECTED"),
                                      AppTheme::font(22, QFont::Bold), QColor::fromRgba(palette::danger));
    heading->setObjectName(QStringLiteral("usbOverlayHeading"));
    heading->setAlignment(Qt::AlignCenter);
    QLabel* text = AppTheme::label(QStringLiteral("Please reinsert the USB drive to resume operations.\n"
                                                  "All transfers have been paused."),
                                   AppTheme::bodyMedium(), palette::withOpacity(palette::bright, 0.7));
    text->setObjectName(QStringLiteral("usbOverlayText"));
    text->setAlignment(Qt::AlignCenter);
    _checkAgain->setObjectName(QStringLiteral("checkAgainButton"));
    connect(_checkAgain, &QPushButton::clicked, this, &UsbOverlay::checkAgainClicked);
    setFocusProxy(_checkAgain);

    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(24);
    layout->addWidget(heading);
    layout->addSpacing(16);
    layout->addWidget(text);
    layout->addSpacing(32);
    layout->addWidget(_checkAgain, 0, Qt::AlignHCenter);
    layout->addStretch();

    setGeometry(parent->rect());
    parent->installEventFilter(this);
}

void UsbOverlay::paintEvent(QPaintEvent*)
{
    // The fill is not fully opaque, so the dashboard stays faintly visible beneath.
    QPainter(this).fillRect(rect(), palette::withOpacity(palette::black, 0.87));
}

bool UsbOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // The parent already has its new size when this event arrives, so its rect can be taken as it
    // is.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The event is passed on, not consumed, so the parent still handles its own resize.
    return QWidget::eventFilter(watched, event);
}
