#include "dashboard_screen.h"

#include "core/coro.h"
#include "dialogs/change_password_dialog.h"
#include "dialogs/social_links_dialog.h"
#include "dialogs/update_checker.h"
#include "record_fields.h"
#include "services/api_service.h"
#include "services/hub_errors.h"
#include "services/hub_record.h"
#include "tab_descriptions.h"
#include "ui/circular_progress.h"
#include "ui/confirm_dialog.h"
#include "ui/icons.h"
#include "ui/modal.h"
#include "ui/palette.h"
#include "ui/scroll_area.h"
#include "ui/theme.h"
#include "ui/toast.h"
#include "usb_overlay.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kFabSize = 56;
constexpr int kFabMargin = 16;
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
    button->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; border-radius: 20px; }"
                                         "QToolButton:hover, QToolButton:focus { background: %1; }")
                              .arg(palette::css(palette::bright, 0.08)));
    return button;
}

QLabel* badge(const QString& objectName, const QFont& font, QRgb text, const QColor& fill, int radius)
{
    QLabel* label = AppTheme::label(QString(), font, QColor::fromRgba(text));
    label->setObjectName(objectName);
    label->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: %3px; padding: 3px 8px;")
                             .arg(palette::css(text), fill.name(QColor::HexArgb))
                             .arg(radius));
    return label;
}

// A text of the hub's in the header: one line, no wider than a badge.
void setElidedText(QLabel* label, const QString& text)
{
    AppTheme::setFittedText(*label, text, kBadgeTextMaxLength, kBadgeTextWidth);
}

// A tab's rows are replaced only when a load has brought another list than the one
// shown; holding the new list's data makes the next comparison instant.
void feed(RecordTab* tab, const QJsonArray& records, QJsonArray& shown)
{
    if (records != shown)
        tab->setRecords(records);
    shown = records;
}

QFrame* placeholderBlock(int width, int height, int radius)
{
    auto* block = new QFrame;
    block->setFixedSize(width, height);
    block->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(palette::css(palette::placeholder)).arg(radius));
    return block;
}

} // namespace

DashboardScreen::DashboardScreen(ApiService& api, Timings timings, QWidget* parent)
    : QWidget(parent), _api(api), _timings(timings),
      _channel(api.baseUrl(), timings.reconnectDelay, timings.liveHandshakeTimeout), _content(new QWidget(this)),
      _tabBar(new QTabBar), _tabArea(new QStackedWidget), _tabPages(new QStackedWidget),
      _approvalsTab(_buildApprovalsTab()), _usersTab(_buildUsersTab()), _filesTab(_buildFilesTab()),
      _locksTab(_buildLocksTab()), _logsTab(_buildLogsTab()), _refreshButton(new QToolButton(_content))
{
    setObjectName(QStringLiteral("dashboardScreen"));
    AppTheme::setBackground(*this, palette::pageBackground);

    _content->setObjectName(QStringLiteral("dashboardContent"));
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildHeader());
    _tabArea->setObjectName(QStringLiteral("tabArea"));
    _tabArea->addWidget(_buildLoadingSkeleton());
    _tabPages->setObjectName(QStringLiteral("tabPages"));
    for (QWidget* tab : std::initializer_list<QWidget*>{_approvalsTab, _usersTab, _filesTab, _locksTab, _logsTab})
        _tabPages->addWidget(tab);
    _tabArea->addWidget(_tabPages);
    column->addWidget(_tabArea, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_content);
    // The administrator starts on the tab bar: arrows switch tabs, Tab goes on to the list.
    setFocusProxy(_tabBar);

    _refreshButton->setObjectName(QStringLiteral("refreshButton"));
    _refreshButton->setAccessibleName(QStringLiteral("Refresh"));
    _refreshButton->setIcon(icons::icon(QStringLiteral("refresh"), 26, QColor::fromRgba(palette::bright),
                                        palette::withOpacity(palette::bright, 0.4)));
    _refreshButton->setIconSize(QSize(26, 26));
    _refreshButton->setFixedSize(kFabSize, kFabSize);
    _refreshButton->setFocusPolicy(Qt::StrongFocus);
    _refreshButton->setShortcut(QKeySequence::Refresh);
    _refreshButton->setCursor(Qt::PointingHandCursor);
    _refreshButton->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: %2px; }"
                                                 "QToolButton:hover, QToolButton:focus { background: %3; }")
                                      .arg(palette::css(palette::accent))
                                      .arg(kFabSize / 2)
                                      .arg(palette::css(palette::accentHover)));
    connect(_refreshButton, &QToolButton::clicked, this, [this] { coro::startDetached(_loadData(), QStringLiteral("Refresh")); });

    _overlay = new UsbOverlay(this);
    _overlay->hide();
    connect(_overlay, &UsbOverlay::checkAgainClicked, this,
            [this] { coro::startDetached(_loadData(), QStringLiteral("Check Again")); });
    _toast = new Toast(_timings.toastDuration, this);

    connect(&_state, &ScreenState::changed, this, &DashboardScreen::refresh);
    connect(&_channel, &LiveEvents::dataChanged, this,
            [this] { coro::startDetached(_loadData(), QStringLiteral("Live event")); });
    refresh();
    initState();
}

DashboardScreen::~DashboardScreen()
{
    // A dialog still open belongs to a flow that waits for it: it ends dismissed, and
    // the flow, finding the screen gone, drops it along with its outcome.
    for (QDialog* dialog : findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
        dialog->reject();
        dialog->setParent(nullptr);
    }
}

void DashboardScreen::initState()
{
    // The tab bar is the tab controller; it was made with the frame, first tab selected.
    coro::startDetached(_loadData(), QStringLiteral("First load"));
    _connectWebSocket();
    _checkForUpdates();
}

void DashboardScreen::_connectWebSocket()
{
    _channel.open();
}

void DashboardScreen::_checkForUpdates()
{
    // Bound to the dashboard: one that is gone when the delay ends sends nothing. The
    // check runs on by itself; the dashboard neither waits for it nor reads its result.
    QTimer::singleShot(_timings.updateCheckDelay, Qt::PreciseTimer, this, [this] {
        coro::startDetached(UpdateChecker::checkForUpdate(this, _api), QStringLiteral("Update check"));
    });
}

QWidget* DashboardScreen::_buildHeader()
{
    auto* header = new QFrame;
    header->setObjectName(QStringLiteral("dashboardHeader"));
    header->setProperty("appBar", true);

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
    QString host = _api.baseUrl();
    if (const qsizetype at = host.indexOf(kAddressPrefix); at >= 0)
        host.remove(at, kAddressPrefix.size());
    address->setText(host);
    _onlineText = AppTheme::label(QString(), AppTheme::font(12), QColor::fromRgba(palette::success));
    _onlineText->setObjectName(QStringLiteral("onlineText"));
    _inviteBadge = badge(QStringLiteral("inviteBadge"), AppTheme::font(12, QFont::DemiBold), palette::accent,
                         palette::withOpacity(palette::accent, 0.15), 12);

    QToolButton* developerInfo =
        headerButton(QStringLiteral("developerInfoButton"), QStringLiteral("code"), QStringLiteral("Developer Info"));
    connect(developerInfo, &QToolButton::clicked, this,
            [this] { coro::startDetached(_openDeveloperInfo(), QStringLiteral("Developer Info")); });
    QToolButton* changePassword =
        headerButton(QStringLiteral("changePasswordButton"), QStringLiteral("lock"), QStringLiteral("Change Password"));
    connect(changePassword, &QToolButton::clicked, this,
            [this] { coro::startDetached(_changePassword(), QStringLiteral("Change Password")); });
    _ejectButton = headerButton(QStringLiteral("safeEjectButton"), QStringLiteral("usb"), QStringLiteral("Safe Eject USB"));
    _ejectProgress = new CircularProgress(18, QColor::fromRgba(palette::warning), 2, _ejectButton);
    _ejectProgress->setObjectName(QStringLiteral("safeEjectProgress"));
    _ejectProgress->hide();
    auto* ejectLayout = new QHBoxLayout(_ejectButton);
    ejectLayout->setContentsMargins(0, 0, 0, 0);
    ejectLayout->addWidget(_ejectProgress, 0, Qt::AlignCenter);
    connect(_ejectButton, &QToolButton::clicked, this, [this] { coro::startDetached(_safeEject(), QStringLiteral("Safe eject")); });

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
    title->addWidget(developerInfo);
    title->addWidget(changePassword);
    title->addWidget(_ejectButton);

    _tabBar->setObjectName(QStringLiteral("dashboardTabs"));
    _tabBar->setDrawBase(false);
    _tabBar->setExpanding(false);
    _tabBar->setUsesScrollButtons(true);
    _tabBar->setFocusPolicy(Qt::StrongFocus);
    for (int i = 0; i < 5; ++i)
        _tabBar->addTab(QString());
    _tabBar->setStyleSheet(QStringLiteral("QTabBar::tab { background: transparent; color: %1; padding: 12px 16px; border: none;"
                                          " border-bottom: 2px solid transparent; font-weight: 600; }"
                                          "QTabBar::tab:selected { color: %2; border-bottom: 2px solid %2; }"
                                          "QTabBar::tab:focus { background: %3; }")
                               .arg(palette::css(palette::muted), palette::css(palette::accent),
                                    palette::css(palette::bright, 0.06)));
    connect(_tabBar, &QTabBar::currentChanged, _tabPages, &QStackedWidget::setCurrentIndex);

    auto* lines = new QVBoxLayout(header);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    lines->addLayout(title);
    lines->addWidget(_tabBar);
    return header;
}

RecordTab* DashboardScreen::_buildApprovalsTab()
{
    auto* tab = new RecordTab(dashboard_tabs::approvals());
    connect(tab, &RecordTab::actionRequested, this, [this](int action, const QString& id) {
        if (action == dashboard_tabs::Approve)
            coro::startDetached(_approveUser(id), QStringLiteral("Approve"));
        else
            coro::startDetached(_denyUser(id), QStringLiteral("Deny"));
    });
    return tab;
}

RecordTab* DashboardScreen::_buildUsersTab()
{
    auto* tab = new RecordTab(dashboard_tabs::users());
    // The confirmation names the user as the row shows them: one line, cut.
    connect(tab, &RecordTab::actionRequested, this, [this](int, const QString& id, const QString& title) {
        coro::startDetached(_deleteUser(id, title), QStringLiteral("Delete user"));
    });
    return tab;
}

RecordTab* DashboardScreen::_buildFilesTab()
{
    return new RecordTab(dashboard_tabs::files());
}

RecordTab* DashboardScreen::_buildLocksTab()
{
    auto* tab = new RecordTab(dashboard_tabs::locks());
    connect(tab, &RecordTab::actionRequested, this,
            [this](int, const QString& fileId) { coro::startDetached(_breakLock(fileId), QStringLiteral("Break lock")); });
    return tab;
}

RecordTab* DashboardScreen::_buildLogsTab()
{
    return new RecordTab(dashboard_tabs::logs());
}

QWidget* DashboardScreen::_buildLoadingSkeleton()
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

    auto* scroll = new ScrollArea;
    scroll->setObjectName(QStringLiteral("loadingSkeleton"));
    scroll->setAccessibleName(QStringLiteral("Loading"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(cards);
    return scroll;
}

void DashboardScreen::refresh()
{
    refreshHeader();
    setTabLabel(0, QStringLiteral("👥"), QStringLiteral("Approvals (%1)").arg(_state.pendingUsers.size()));
    setTabLabel(1, QStringLiteral("👤"), QStringLiteral("Users"));
    setTabLabel(2, QStringLiteral("📁"), QStringLiteral("Files"));
    setTabLabel(3, QStringLiteral("🔒"), QStringLiteral("Locks (%1)").arg(_state.locks.size()));
    setTabLabel(4, QStringLiteral("📋"), QStringLiteral("Logs"));
    feed(_approvalsTab, _state.pendingUsers, _shownPending);
    feed(_usersTab, _state.users, _shownUsers);
    feed(_filesTab, _state.files, _shownFiles);
    feed(_locksTab, _state.locks, _shownLocks);
    feed(_logsTab, _state.logs, _shownLogs);
    _tabArea->setCurrentIndex(_state.isLoading ? 0 : 1);
    setOverlayShown(!_state.usbConnected);
}

void DashboardScreen::setTabLabel(int index, const QString& icon, const QString& name)
{
    const QString text = icon + u' ' + name;
    if (_tabBar->tabText(index) == text)
        return;
    _tabBar->setTabText(index, text);
    // A screen reader says the name without the picture's.
    _tabBar->setAccessibleTabName(index, name);
}

void DashboardScreen::refreshHeader()
{
    const std::optional<QJsonObject>& health = _state.health;
    const bool active = health && hub_record::isTrue(*health, QStringLiteral("hubInitialized"));
    const QRgb statusColor = active ? palette::success : palette::danger;
    _statusDot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(palette::css(statusColor)));
    _statusText->setText(active ? QStringLiteral("HUB ACTIVE") : QStringLiteral("HUB OFFLINE"));
    _statusText->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(palette::css(statusColor)));
    _noUsbBadge->setVisible(!_state.usbConnected);

    _onlineText->setVisible(health.has_value());
    _inviteBadge->setVisible(false);
    if (health) {
        const QString online = record_fields::shownText(*health, QStringLiteral("connectedUsers"), QStringLiteral("0"));
        setElidedText(_onlineText, QStringLiteral("%1 online").arg(online));
        if (const std::optional<QString> invite = record_fields::anyText(*health, QStringLiteral("inviteCode"))) {
            setElidedText(_inviteBadge, QStringLiteral("🔑 %1").arg(*invite));
            _inviteBadge->setVisible(true);
        }
    }

    _ejectButton->setVisible(_state.usbInfo.has_value());
    _ejectButton->setEnabled(!_state.isEjecting);
    _ejectButton->setIcon(_state.isEjecting ? QIcon() : headerIcon(QStringLiteral("usb")));
    _ejectProgress->setVisible(_state.isEjecting);
}

void DashboardScreen::setOverlayShown(bool shown)
{
    if (shown == !_overlay->isHidden())
        return;
    // Nothing beneath the overlay can be reached, by pointer, Tab or shortcut.
    _content->setEnabled(!shown);
    _overlay->setVisible(shown);
    if (shown) {
        _overlay->raise();
        _toast->raise();
        _overlay->setFocus();
    } else {
        _tabBar->setFocus();
    }
}

void DashboardScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _refreshButton->move(width() - kFabSize - kFabMargin, height() - kFabSize - kFabMargin);
    _refreshButton->raise();
}

void DashboardScreen::_showToast(const QString& message, bool isError)
{
    _toast->post(message, isError);
}

QCoro::Task<> DashboardScreen::_loadData()
{
    QPointer self(this);
    _state.setState([this] { _state.isLoading = true; });
    std::vector<QCoro::Task<QJsonObject>> requests;
    requests.push_back(_api.get(QStringLiteral("/api/health")));
    requests.push_back(_api.get(QStringLiteral("/api/auth/pending")));
    requests.push_back(_api.get(QStringLiteral("/api/admin/users")));
    requests.push_back(_api.get(QStringLiteral("/api/admin/files/all")));
    requests.push_back(_api.get(QStringLiteral("/api/admin/locks")));
    requests.push_back(_api.get(QStringLiteral("/api/admin/logs"), Query{{QStringLiteral("limit"), QStringLiteral("20")}}));
    requests.push_back(_api.get(QStringLiteral("/api/admin/usb-status")));
    try {
        const std::vector<QJsonObject> replies = co_await coro::awaitAll(std::move(requests));
        if (!self)
            co_return;
        _state.setState([&] { _state.applyLoad(replies); });
        co_return;
    } catch (...) {
        // Which request failed, or why, is not told.
    }
    if (!self)
        co_return;
    _state.setState([this] { _state.isLoading = false; });
    _showToast(QStringLiteral("Error loading data"), true);
}

QCoro::Task<> DashboardScreen::_runAction(QCoro::Task<QJsonObject> request, QString successNotice)
{
    QPointer self(this);
    std::optional<QString> failure;
    try {
        co_await std::move(request);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure) {
        _showToast(*failure, true);
        co_return;
    }
    _showToast(successNotice);
    coro::startDetached(_loadData(), QStringLiteral("Reload after an action"));
}

QCoro::Task<> DashboardScreen::_approveUser(QString id)
{
    return _runAction(_api.post(QStringLiteral("/api/auth/approve/") + id), QStringLiteral("User approved"));
}

QCoro::Task<> DashboardScreen::_denyUser(QString id)
{
    return _runAction(_api.post(QStringLiteral("/api/auth/deny/") + id), QStringLiteral("User denied"));
}

QCoro::Task<> DashboardScreen::_deleteUser(QString id, QString displayName)
{
    QPointer self(this);
    ConfirmDialog dialog(QStringLiteral("Delete User"), QStringLiteral("Delete %1? This cannot be undone.").arg(displayName),
                         QStringLiteral("Delete"), palette::danger, this);
    const bool confirmed = co_await dialog.ask();
    if (!self || !confirmed)
        co_return;
    co_await _runAction(_api.deleteResource(QStringLiteral("/api/auth/users/") + id), QStringLiteral("User deleted"));
}

QCoro::Task<> DashboardScreen::_breakLock(QString fileId)
{
    return _runAction(_api.post(QStringLiteral("/api/admin/break-lock/") + fileId), QStringLiteral("Lock broken"));
}

QCoro::Task<> DashboardScreen::_safeEject()
{
    QPointer self(this);
    if (_state.isEjecting)
        co_return;
    ConfirmDialog dialog(QStringLiteral("💾 Safe Eject"),
                         QStringLiteral("This will flush all cached data to the USB drive and close the database.\n\n"
                                        "The USB can then be safely removed.\n\n"
                                        "Users will temporarily lose connection until the drive is reinserted."),
                         QStringLiteral("Eject USB"), palette::warning, this);
    const bool confirmed = co_await dialog.ask();
    if (!self || !confirmed)
        co_return;

    _state.setState([this] { _state.isEjecting = true; });
    std::optional<QString> failure;
    try {
        co_await _api.post(QStringLiteral("/api/admin/safe-eject"));
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure) {
        _showToast(QStringLiteral("Eject failed: %1").arg(*failure), true);
        _state.setState([this] { _state.isEjecting = false; });
        co_return;
    }
    _showToast(QStringLiteral("✅ USB ejected safely. You can remove the drive."));
    _state.setState([this] {
        _state.usbConnected = false;
        _state.isEjecting = false;
    });
}

QCoro::Task<> DashboardScreen::_openDeveloperInfo()
{
    SocialLinksDialog dialog(this);
    co_await ui::showModal(dialog);
}

QCoro::Task<> DashboardScreen::_changePassword()
{
    QPointer self(this);
    ChangePasswordDialog dialog(_api, this);
    const std::optional<bool> changed = co_await dialog.run();
    if (self && changed == true)
        _showToast(QStringLiteral("Password updated"));
}
