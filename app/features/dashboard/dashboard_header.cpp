#include "dashboard_header.h"

#include "dashboard_screen_state.h"
#include "record_fields.h"
#include "services/hub_record.h"
#include "tab_descriptions.h"
#include "ui/accessible.h"
#include "ui/circular_progress.h"
#include "ui/icons.h"
#include "ui/label_tab_bar.h"
#include "ui/palette.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Texts of the hub's own shown in the header are cut to this width, and to this length
// before they are measured.
constexpr int kBadgeTextWidth = 220;
constexpr qsizetype kBadgeTextMaxLength = 200;

const QString kAddressPrefix = QStringLiteral("http://");

QIcon headerIcon(const QString& name)
{
    return icons::icon(name, 22, QColor::fromRgba(palette::muted), palette::withOpacity(palette::muted, 0.4));
}

// A round icon-only button of the header; `name` is both its tooltip and what a
// screen reader says.
QToolButton* headerButton(const QString& objectName, const QString& icon, const QString& name)
{
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setIcon(headerIcon(icon));
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(40, 40);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    // The focus is a ring, as on the rows' buttons.
    button->setStyleSheet(AppTheme::roundIconButtonStyle(20));
    return button;
}

constexpr int kBadgePaddingY = 3;

// The radius that rounds a badge's ends fully; Qt draws no corners at all for one over
// half the height.
int pillRadius(const QFont& font)
{
    return (QFontMetrics(font).height() + 2 * kBadgePaddingY) / 2;
}

QLabel* badge(const QString& objectName, const QFont& font, QRgb text, const QColor& fill, int radius)
{
    QLabel* label = AppTheme::label(QString(), font, QColor::fromRgba(text));
    label->setObjectName(objectName);
    label->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: %3px; padding: %4px 8px;")
                             .arg(palette::css(text), fill.name(QColor::HexArgb))
                             .arg(radius)
                             .arg(kBadgePaddingY));
    return label;
}

// A text of the hub's in the header: one line, no wider than a badge. One already
// shown whole, as most are, is not measured again on every load.
void setElidedText(QLabel* label, const QString& text)
{
    if (label->text() != text)
        AppTheme::setFittedText(*label, text, kBadgeTextMaxLength, kBadgeTextWidth);
}

} // namespace

// The tab bar lies on the header, an app bar in the surface colour.
DashboardHeader::DashboardHeader(const QString& baseUrl, QWidget* parent)
    : QFrame(parent), _tabBar(new LabelTabBar(palette::surface))
{
    setObjectName(QStringLiteral("dashboardHeader"));
    setProperty("appBar", true);

    _statusDot = new QLabel;
    _statusDot->setObjectName(QStringLiteral("statusDot"));
    _statusDot->setFixedSize(10, 10);
    _statusText = AppTheme::label(QString(), AppTheme::font(13, QFont::DemiBold), QColor::fromRgba(palette::danger));
    _statusText->setObjectName(QStringLiteral("statusText"));
    _noUsbBadge = badge(QStringLiteral("noUsbBadge"), AppTheme::font(10, QFont::Bold), palette::bright,
                        QColor::fromRgba(palette::danger), 4);
    _noUsbBadge->setText(QStringLiteral("NO USB"));
    QLabel* address = badge(QStringLiteral("addressBadge"), AppTheme::monospace(12), palette::muted,
                            palette::withOpacity(palette::fieldFill, 0.6), 4);
    QString host = baseUrl;
    if (const qsizetype at = host.indexOf(kAddressPrefix); at >= 0)
        host.remove(at, kAddressPrefix.size());
    address->setText(host);
    _onlineText = AppTheme::label(QString(), AppTheme::font(12), QColor::fromRgba(palette::success));
    _onlineText->setObjectName(QStringLiteral("onlineText"));
    const QFont inviteFont = AppTheme::font(12, QFont::DemiBold);
    _inviteBadge = badge(QStringLiteral("inviteBadge"), inviteFont, palette::accent,
                         palette::withOpacity(palette::accent, 0.15), pillRadius(inviteFont));

    _developerInfoButton =
        headerButton(QStringLiteral("developerInfoButton"), QStringLiteral("code"), QStringLiteral("Developer Info"));
    connect(_developerInfoButton, &QToolButton::clicked, this, &DashboardHeader::developerInfoClicked);
    _changePasswordButton =
        headerButton(QStringLiteral("changePasswordButton"), QStringLiteral("lock"), QStringLiteral("Change Password"));
    connect(_changePasswordButton, &QToolButton::clicked, this, &DashboardHeader::changePasswordClicked);
    _ejectButton =
        headerButton(QStringLiteral("safeEjectButton"), QStringLiteral("usb"), QStringLiteral("Safe Eject USB"));
    _ejectProgress = new CircularProgress(18, QColor::fromRgba(palette::warning), 2, _ejectButton);
    _ejectProgress->setObjectName(QStringLiteral("safeEjectProgress"));
    _ejectProgress->hide();
    auto* ejectLayout = new QHBoxLayout(_ejectButton);
    ejectLayout->setContentsMargins(0, 0, 0, 0);
    ejectLayout->addWidget(_ejectProgress, 0, Qt::AlignCenter);
    connect(_ejectButton, &QToolButton::clicked, this, &DashboardHeader::safeEjectClicked);

    auto* title = new QHBoxLayout;
    title->setContentsMargins(16, 8, 8, 0);
    title->setSpacing(8);
    title->addWidget(_statusDot);
    title->addWidget(_statusText);
    title->addWidget(_noUsbBadge, 0, Qt::AlignVCenter);
    title->addStretch(1);
    title->addWidget(address, 0, Qt::AlignVCenter);
    title->addSpacing(4);
    title->addWidget(_onlineText);
    title->addWidget(_inviteBadge, 0, Qt::AlignVCenter);
    title->addWidget(_developerInfoButton);
    title->addWidget(_changePasswordButton);
    title->addWidget(_ejectButton);

    _tabBar->setObjectName(QStringLiteral("dashboardTabs"));
    _tabBar->setDrawBase(false);
    _tabBar->setExpanding(false);
    // A bar too narrow for its tabs scrolls them; no label is cut, and none is measured
    // again for that on every paint.
    _tabBar->setUsesScrollButtons(true);
    _tabBar->setElideMode(Qt::ElideNone);
    _tabBar->setFocusPolicy(Qt::StrongFocus);
    // Only a focused bar's current tab is read as focused.
    accessible::provide<QTabBar, accessible::TabBar>();
    for (size_t i = 0; i < dashboard_tabs::tabs().size(); ++i)
        _tabBar->addTab(QString());
    // The focused tab (always the selected one) is ringed in white, apart from the
    // selection's accent line and the hover's faint fill.
    _tabBar->setStyleSheet(QStringLiteral("QTabBar::tab { background: transparent; color: %1; padding: 10px 14px;"
                                          " border: 2px solid transparent; border-radius: 8px; font-weight: 600; }"
                                          "QTabBar::tab:hover { background: %3; }"
                                          "QTabBar::tab:selected { color: %2; border-bottom-color: %2;"
                                          " border-bottom-left-radius: 0; border-bottom-right-radius: 0; }"
                                          "QTabBar::tab:focus { border-color: %4; border-bottom-color: %2; }"
                                          // The arrows that scroll a bar too narrow for its tabs.
                                          "QTabBar::scroller { width: 64px; }"
                                          "QTabBar QToolButton { background: %5; border: none; border-radius: 8px; }"
                                          "QTabBar QToolButton:hover { background: %3; }")
                               .arg(palette::css(palette::muted), palette::css(palette::accent),
                                    palette::css(palette::bright, 0.06), palette::css(palette::bright),
                                    palette::css(palette::surface)));

    auto* lines = new QVBoxLayout(this);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    lines->addLayout(title);
    lines->addWidget(_tabBar);
}

QList<QWidget*> DashboardHeader::focusOrder() const
{
    return {_developerInfoButton, _changePasswordButton, _ejectButton, _tabBar};
}

void DashboardHeader::refresh(const DashboardScreenState& state)
{
    // A hub that does not answer has no health to show, whatever it last said.
    const std::optional<QJsonObject> health = state.hubReachable ? state.health : std::nullopt;
    const bool active = health && hub_record::isTrue(*health, QStringLiteral("hubInitialized"));
    setStatus(active);
    _noUsbBadge->setVisible(!state.usbConnected);

    _onlineText->setVisible(health.has_value());
    _inviteBadge->setVisible(false);
    if (health) {
        const QString online =
            record_fields::numberText(*health, QStringLiteral("connectedUsers")).value_or(QStringLiteral("0"));
        setElidedText(_onlineText, QStringLiteral("%1 online").arg(online));
        if (const std::optional<QString> invite = record_fields::anyText(*health, QStringLiteral("inviteCode"))) {
            setElidedText(_inviteBadge, QStringLiteral("🔑 %1").arg(*invite));
            _inviteBadge->setVisible(true);
        }
    }

    _ejectButton->setVisible(state.usbInfo.has_value());
    setEjecting(state.isEjecting);

    int index = 0;
    for (const DashboardTab& tab : dashboard_tabs::tabs()) {
        const QString name = tab.counted ? QStringLiteral("%1 (%2)").arg(tab.label).arg(tab.count(state)) : tab.label;
        setTabLabel(index++, tab.icon, name);
    }
}

void DashboardHeader::setStatus(bool active)
{
    if (_active == active)
        return;
    _active = active;
    const QRgb statusColor = active ? palette::success : palette::danger;
    _statusDot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(palette::css(statusColor)));
    _statusText->setText(active ? QStringLiteral("HUB ACTIVE") : QStringLiteral("HUB OFFLINE"));
    _statusText->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(palette::css(statusColor)));
}

void DashboardHeader::setEjecting(bool ejecting)
{
    if (_ejecting == ejecting)
        return;
    _ejecting = ejecting;
    _ejectButton->setEnabled(!ejecting);
    _ejectButton->setIcon(ejecting ? QIcon() : headerIcon(QStringLiteral("usb")));
    _ejectProgress->setVisible(ejecting);
}

void DashboardHeader::setTabLabel(int index, const QString& icon, const QString& name)
{
    const QString text = icon + u' ' + name;
    if (_tabBar->tabText(index) == text)
        return;
    _tabBar->setTabText(index, text);
    // A screen reader says the name without the picture's.
    _tabBar->setAccessibleTabName(index, name);
}
