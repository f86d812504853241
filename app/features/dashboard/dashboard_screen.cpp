#include "dashboard_screen.h"

#include "core/coro.h"
#include "dashboard_header.h"
#include "dialogs/change_password_dialog.h"
#include "dialogs/social_links_dialog.h"
#include "dialogs/update_checker.h"
#include "features/splash/hub_boot.h"
#include "hub_strip.h"
#include "loading_placeholder.h"
#include "record_fields.h"
#include "services/api_service.h"
#include "services/hub_errors.h"
#include "signup_notice.h"
#include "tab_descriptions.h"
#include "ui/bulk_bar.h"
#include "ui/confirm_dialog.h"
#include "ui/icons.h"
#include "ui/modal.h"
#include "ui/palette.h"
#include "ui/theme.h"
#include "ui/toast.h"
#include "usb_overlay.h"

#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kFabSize = 56;
constexpr int kFabMargin = 16;

} // namespace

// One load's replies as they come in, each as soon as it is in, until all are.
struct LoadInFlight {
    LoadInFlight(quint64 number, qint64 expected, size_t requests)
        : number(number), expected(expected), replies(requests)
    {
    }

    // Its replies, and those still to come, are not kept.
    void drop()
    {
        dropped = true;
        replies = std::vector<std::any>(replies.size());
        bytes = 0;
    }

    const quint64 number;
    // What it was counted at when it started.
    const qint64 expected;
    // By request, in their order.
    std::vector<std::any> replies;
    qint64 bytes = 0;
    // The first failure to come; the load can then no longer be shown.
    std::exception_ptr failure;
    bool unreachable = false;
    bool dropped = false;
};

namespace {

// Puts the reply of request `index` into the load, or its failure; never raises.
QCoro::Task<> gather(std::shared_ptr<LoadInFlight> load, size_t index, QCoro::Task<std::any> request)
{
    try {
        std::any reply = co_await std::move(request);
        if (load->dropped)
            co_return;
        const auto& heldBytes = dashboard_load::requests()[index].heldBytes;
        load->bytes += heldBytes ? heldBytes(reply) : 0;
        load->replies[index] = std::move(reply);
    } catch (...) {
        if (load->failure)
            co_return;
        load->failure = std::current_exception();
        try {
            std::rethrow_exception(load->failure);
        } catch (const TransportError&) {
            load->unreachable = true;
        } catch (...) {
            // Which request failed, or why, is not told.
        }
        // It can no longer be shown.
        load->drop();
    }
}

} // namespace

DashboardScreen::DashboardScreen(ApiService& api, Timings timings, QWidget* parent, Start start)
    : QWidget(parent), _api(api), _timings(timings),
      _channel(api.baseUrl(), timings.reconnectDelay, timings.liveHandshakeTimeout, timings.liveQuietLimit),
      _content(new QWidget(this)), _header(new DashboardHeader(api.baseUrl(), _content)),
      _strip(new HubStrip(_content)), _findBars(new QWidget(_content)), _tabArea(new QStackedWidget(_content)),
      _tabPages(new QStackedWidget(_tabArea)), _refreshButton(new QToolButton(_content))
{
    // Each part is made inside its parent: one moved into the screen afterwards would be
    // restyled under the application's style sheet once more.
    setObjectName(QStringLiteral("dashboardScreen"));
    AppTheme::setBackground(*this, palette::pageBackground);

    _content->setObjectName(QStringLiteral("dashboardContent"));
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_header);
    connect(_header, &DashboardHeader::developerInfoClicked, this,
            [this] { coro::startDetached(_openDeveloperInfo(), QStringLiteral("Developer Info")); });
    connect(_header, &DashboardHeader::changePasswordClicked, this,
            [this] { coro::startDetached(_changePassword(), QStringLiteral("Change Password")); });
    connect(_header, &DashboardHeader::safeEjectClicked, this,
            [this] { coro::startDetached(_safeEject(), QStringLiteral("Safe eject")); });
    _strip->hide();
    column->addWidget(_strip);
    connect(_strip, &HubStrip::startHubClicked, this,
            [this] { coro::startDetached(_startHub(), QStringLiteral("Start Hub")); });
    _findBars->setObjectName(QStringLiteral("findBars"));
    auto* findBarsLayout = new QVBoxLayout(_findBars);
    findBarsLayout->setContentsMargins(0, 0, 0, 0);
    findBarsLayout->setSpacing(0);
    column->addWidget(_findBars);
    _tabArea->setObjectName(QStringLiteral("tabArea"));
    _tabArea->addWidget(new LoadingPlaceholder(_tabArea));
    _tabPages->setObjectName(QStringLiteral("tabPages"));
    for (const DashboardTab& description : dashboard_tabs::tabs()) {
        RecordTab* tab = _buildTab(description);
        // Scrolled to its end, no row lies under the refresh button.
        tab->setBottomInset(kFabSize + 2 * kFabMargin);
        _tabPages->addWidget(tab);
        _tabs.push_back(tab);
    }
    _shownLists.resize(_tabs.size());
    connect(_header->tabBar(), &QTabBar::currentChanged, this, [this](int index) {
        feedTab(index);
        _tabPages->setCurrentIndex(index);
    });
    _pendingLoadTimer.setSingleShot(true);
    _pendingLoadTimer.setTimerType(Qt::PreciseTimer);
    connect(&_pendingLoadTimer, &QTimer::timeout, this, &DashboardScreen::startPendingLoad);
    _feedTabsOutOfSight.setSingleShot(true);
    _feedTabsOutOfSight.setInterval(0);
    connect(&_feedTabsOutOfSight, &QTimer::timeout, this, &DashboardScreen::feedTabOutOfSight);
    // Ctrl+Tab and Ctrl+PgDn go to the next tab, Ctrl+Shift+Tab and Ctrl+PgUp to the one
    // before, round the ends. They are the content's: none answers under the USB cover,
    // which disables it, nor under a dialog, which holds the screen's shortcuts back.
    const auto stepKeys = [this](const QList<QKeySequence>& keys, int step) {
        auto* shortcut = new QShortcut(_content);
        shortcut->setKeys(keys);
        connect(shortcut, &QShortcut::activated, this, [this, step] { stepTab(step); });
    };
    stepKeys({QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, 1);
    stepKeys({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
              QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
             -1);
    _tabArea->addWidget(_tabPages);
    column->addWidget(_tabArea, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_content);

    _refreshButton->setObjectName(QStringLiteral("refreshButton"));
    _refreshButton->setAccessibleName(QStringLiteral("Refresh"));
    _refreshButton->setIcon(icons::icon(QStringLiteral("refresh"), 26, QColor::fromRgba(palette::bright),
                                        palette::withOpacity(palette::bright, 0.4)));
    _refreshButton->setIconSize(QSize(26, 26));
    _refreshButton->setFixedSize(kFabSize, kFabSize);
    _refreshButton->setFocusPolicy(Qt::StrongFocus);
    _refreshButton->setShortcut(QKeySequence::Refresh);
    _refreshButton->setCursor(Qt::PointingHandCursor);
    // Hover lightens the disc; the focus rings it in white, which stands out against
    // the page round it.
    _refreshButton->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: 2px solid %1; border-radius: %2px; }"
                       "QToolButton:hover { background: %3; border-color: %3; }"
                       "QToolButton:focus { border-color: %4; }")
            .arg(palette::css(palette::accent))
            .arg(kFabSize / 2)
            .arg(palette::css(palette::accentHover), palette::css(palette::bright)));
    connect(_refreshButton, &QToolButton::clicked, this,
            [this] { coro::startDetached(_loadData(), QStringLiteral("Refresh")); });
    chainFocus();

    _overlay = new UsbOverlay(this);
    _overlay->hide();
    connect(_overlay, &UsbOverlay::checkAgainClicked, this,
            [this] { coro::startDetached(_loadData(), QStringLiteral("Check Again")); });
    _toast = new Toast(_timings.toastDuration, this);
    // The sign-ups are the first tab; their rows are in view while it is shown in the
    // active window.
    _signupNotice = new SignupNotice(this, [this] {
        const QWidget* shown = window();
        return isVisible() && shown->isActiveWindow() && !(shown->windowState() & Qt::WindowMinimized)
               && _header->tabBar()->currentIndex() == 0;
    });
    connect(_signupNotice, &SignupNotice::reviewRequested, this, [this](const QVariantList& ids) {
        _header->tabBar()->setCurrentIndex(0);
        _tabs.front()->reveal(ids);
    });

    connect(&_state, &ScreenState::changed, this, &DashboardScreen::refresh);
    connect(&_channel, &LiveEvents::dataChanged, this,
            [this] { coro::startDetached(_loadData(), QStringLiteral("Live event")); });
    // Events may have been missed while the channel was down.
    connect(&_channel, &LiveEvents::connectedAgain, this,
            [this] { coro::startDetached(_loadData(), QStringLiteral("Live channel back")); });
    connect(&_channel, &LiveEvents::hubUnreachable, this,
            [this] { _state.setState([this] { _state.hubReachable = false; }); });
    refresh();
    if (start == Start::Now)
        this->start();
    else
        ensurePolished();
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

void DashboardScreen::offerHubStart(BootConfig boot)
{
    _hubStart = std::move(boot);
    refresh();
}

void DashboardScreen::start()
{
    if (!std::exchange(_started, true))
        initState();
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

RecordTab* DashboardScreen::_buildTab(const DashboardTab& tab)
{
    Q_ASSERT(tab.operations.size() == tab.description.actions.size());
    auto* page = new RecordTab(tab.description, _tabPages, _findBars);
    // The confirmation of a deletion names the user as the row shows them: one line, cut.
    connect(page, &RecordTab::actionRequested, this,
            [this, operations = tab.operations](int action, const QString& id, const QString& title) {
                _rowAction(operations[size_t(action)], id, title);
            });
    connect(
        page, &RecordTab::bulkRequested, this,
        [this, page, operations = tab.bulkOperations](int action, const QStringList& ids, const QVariantList& keys) {
            coro::startDetached(_decideMany(page, action, operations[size_t(action)], ids, keys),
                                QStringLiteral("Bulk decision"));
        });
    return page;
}

QCoro::Task<> DashboardScreen::_decideMany(QPointer<RecordTab> tab, int action, RowOperation operation, QStringList ids,
                                           QVariantList keys)
{
    QPointer self(this);
    const bool approve = operation == RowOperation::Approve;
    const int total = int(ids.size());
    if (total == 0 || tab->bulkBar()->isRunning())
        co_return;
    if (!approve) {
        ConfirmDialog dialog(QStringLiteral("Deny %1 sign-ups?").arg(total),
                             record_fields::personLines(_pendingWithKeys(keys)).join(u'\n'),
                             QStringLiteral("Deny %1").arg(total), palette::danger, this,
                             ConfirmDialog::Emphasis::Text);
        const bool confirmed = co_await dialog.ask();
        if (!self || !tab || !confirmed || tab->bulkBar()->isRunning())
            co_return;
    }

    auto run = std::make_shared<BulkRun>();
    run->path = approve ? QStringLiteral("/api/auth/approve/") : QStringLiteral("/api/auth/deny/");
    run->ids = ids;
    run->bar = tab->bulkBar();
    run->action = action;
    run->bar->setProgress(action, 0, total);
    ++_bulkRuns;
    const QMetaObject::Connection stop = connect(run->bar, &BulkBar::stopRequested, this, [run] { run->ended = true; });
    // Each worker sends one request at a time: together they keep at most their number in flight.
    std::vector<QCoro::Task<>> workers;
    workers.reserve(size_t(std::min(total, kMaxBulkInFlight)));
    for (int n = 0; n < std::min(total, kMaxBulkInFlight); ++n)
        workers.push_back(_decideInTurn(run));
    for (QCoro::Task<>& worker : workers)
        co_await std::move(worker);
    if (!self)
        co_return;
    --_bulkRuns;
    disconnect(stop);

    QString notice = QStringLiteral("%1 %2")
                         .arg(run->succeeded)
                         .arg(approve ? QStringLiteral("approved") : QStringLiteral("denied"));
    if (!run->failed.isEmpty())
        notice += QStringLiteral(", %1 failed").arg(run->failed.size());
    if (run->next < total)
        notice += QStringLiteral(", %1 not sent").arg(total - run->next);
    if (run->firstFailure)
        notice += QStringLiteral(": ") + *run->firstFailure;
    _showToast(notice, !run->failed.isEmpty());
    if (tab) {
        tab->bulkBar()->setIdle();
        QVariantList left;
        for (qsizetype i : std::as_const(run->failed))
            left << keys.at(i);
        for (qsizetype i = run->next; i < total; ++i)
            left << keys.at(i);
        tab->selectKeys(left);
    }
    if (run->succeeded > 0 && !run->sessionRefused)
        coro::startDetached(_loadData(), QStringLiteral("Reload after a bulk decision"));
}

std::vector<hub_rows::Signup> DashboardScreen::_pendingWithKeys(const QVariantList& keys) const
{
    QHash<QString, qsizetype> order;
    for (qsizetype i = 0; i < keys.size(); ++i)
        order.insert(keys[i].toString(), i);
    std::vector<std::pair<qsizetype, hub_rows::Signup>> found;
    for (const hub_rows::Signup& signup : _state.pendingUsers)
        if (signup.id.key && order.contains(*signup.id.key))
            found.emplace_back(order.value(*signup.id.key), signup);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<hub_rows::Signup> people;
    people.reserve(found.size());
    for (auto& [index, signup] : found)
        people.push_back(std::move(signup));
    return people;
}

QCoro::Task<> DashboardScreen::_decideInTurn(std::shared_ptr<BulkRun> run)
{
    QPointer self(this);
    while (!run->ended && run->next < run->ids.size()) {
        const qsizetype index = run->next++;
        std::optional<QString> failure;
        try {
            co_await _api.post(run->path + run->ids[index]);
        } catch (const SessionRefused&) {
            // The session has ended (the shell returns to sign-in): nothing more goes with it.
            failure = errorText(std::current_exception());
            run->ended = true;
            run->sessionRefused = true;
        } catch (const TransportError&) {
            // The hub is gone or the connection broke: the next would fare no better.
            failure = errorText(std::current_exception());
            run->ended = true;
        } catch (...) {
            failure = errorText(std::current_exception());
        }
        if (!self)
            co_return;
        ++run->done;
        if (failure) {
            run->failed << index;
            if (!run->firstFailure)
                run->firstFailure = failure;
        } else {
            ++run->succeeded;
        }
        if (run->bar)
            run->bar->setProgress(run->action, run->done, int(run->ids.size()));
    }
}

void DashboardScreen::_rowAction(RowOperation operation, const QString& id, const QString& title)
{
    switch (operation) {
    case RowOperation::Approve: coro::startDetached(_approveUser(id), QStringLiteral("Approve")); break;
    case RowOperation::Deny: coro::startDetached(_denyUser(id), QStringLiteral("Deny")); break;
    case RowOperation::DeleteUser: coro::startDetached(_deleteUser(id, title), QStringLiteral("Delete user")); break;
    case RowOperation::BreakLock: coro::startDetached(_breakLock(id), QStringLiteral("Break lock")); break;
    }
}

void DashboardScreen::chainFocus()
{
    // Tab follows the screen: the header, the strip's Start Hub, each tab's page (the
    // hidden ones are passed over), then the refresh button floating at the bottom right.
    QList<QWidget*> order = _header->focusOrder();
    order << _strip->startHubButton();
    for (const RecordTab* tab : _tabs)
        order << tab->focusOrder();
    order << _refreshButton;
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

void DashboardScreen::refresh()
{
    _header->refresh(_state);
    // The tab in sight takes its new rows now; each other one on a turn of its own, so
    // that a load of long lists never holds the screen for all of them at once.
    feedTab(_header->tabBar()->currentIndex());
    _feedTabsOutOfSight.start();
    _tabArea->setCurrentIndex(_state.isLoading ? 0 : 1);
    refreshStrip();
    setOverlayShown(!_state.usbConnected);
}

bool DashboardScreen::feedTab(int index)
{
    if (index < 0 || size_t(index) >= _tabs.size())
        return false;
    const DashboardTab& tab = dashboard_tabs::tabs()[size_t(index)];
    const void* list = tab.identity(_state);
    if (list == _shownLists[size_t(index)])
        return false;
    _tabs[size_t(index)]->setRows(tab.rows(_state));
    // The tab's model holds a share of the list it shows, so no other list can take its
    // address meanwhile.
    _shownLists[size_t(index)] = list;
    return true;
}

void DashboardScreen::feedTabOutOfSight()
{
    for (int i = 0; i < int(_tabs.size()); ++i) {
        if (feedTab(i)) {
            _feedTabsOutOfSight.start();
            return;
        }
    }
}

void DashboardScreen::stepTab(int step)
{
    QTabBar* tabs = _header->tabBar();
    const QWidget* focus = QApplication::focusWidget();
    const bool inPage = focus && (_tabPages->isAncestorOf(focus) || _findBars->isAncestorOf(focus));
    tabs->setCurrentIndex((tabs->currentIndex() + step + tabs->count()) % tabs->count());
    // The page the focus was in is out of sight: the keyboard goes on from the tab bar.
    if (inPage)
        tabs->setFocus(Qt::ShortcutFocusReason);
}

void DashboardScreen::refreshStrip()
{
    const bool shown = !_state.hubReachable || _state.hubStartProgress;
    _strip->setVisible(shown);
    if (!shown)
        return;
    QString text = _state.loadedAt ? QStringLiteral("Hub not reachable — showing the lists of %1")
                                         .arg(_state.loadedAt->toString(QStringLiteral("HH:mm:ss")))
                                   : QStringLiteral("Hub not reachable — no lists loaded yet");
    if (_state.hubStartProgress)
        text = *_state.hubStartProgress;
    _strip->display(text, _hubStart.has_value(), _state.hubStartProgress.has_value());
}

void DashboardScreen::setOverlayShown(bool shown)
{
    if (shown == !_overlay->isHidden())
        return;
    // Nothing beneath the overlay can be reached, by pointer, Tab or shortcut.
    _content->setEnabled(!shown);
    if (shown) {
        _overlay->show();
        _overlay->raise();
        _toast->raise();
        _overlay->setFocus();
        return;
    }
    // The keyboard moves before the overlay goes, or the next widget in the chain would
    // take it on the way (a field with its text all selected). A dialog the overlay
    // covered gets it back where it was in it.
    QWidget* next = _header->tabBar();
    for (QDialog* dialog : findChildren<QDialog*>()) {
        if (dialog->isVisible() && dialog->focusWidget())
            next = dialog->focusWidget();
    }
    next->setFocus(Qt::OtherFocusReason);
    _overlay->hide();
}

void DashboardScreen::focusInEvent(QFocusEvent* event)
{
    // The administrator starts on the tab bar: arrows switch tabs, Tab goes on to the
    // list. Not a focus proxy: Tab round the screen would pass through the screen
    // itself and land on the tab bar again, never on the header's buttons.
    QWidget::focusInEvent(event);
    _header->tabBar()->setFocus(event->reason());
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

qint64 DashboardScreen::loadBytesHeld() const
{
    qint64 held = 0;
    for (const std::shared_ptr<LoadInFlight>& load : _loads)
        held += load->bytes;
    return held;
}

qint64 DashboardScreen::loadBytesCounted() const
{
    qint64 counted = 0;
    for (const std::shared_ptr<LoadInFlight>& load : _loads)
        if (!load->dropped)
            counted += std::max(load->expected, load->bytes);
    return counted;
}

QCoro::Task<> DashboardScreen::_loadData()
{
    // Each decision of a bulk run brings an event: one load at a time, a gap apart, then
    // leaves the hub to the run's requests, and the rows in sight between the loads.
    const qint64 expected = _lastLoadBytes.value_or(kLoadMemoryBudget);
    const std::chrono::milliseconds sinceLast(_lastLoadStart.isValid() ? _lastLoadStart.elapsed()
                                                                       : kBulkLoadGap.count());
    const bool inGap = _bulkRuns > 0 && sinceLast < kBulkLoadGap;
    if (_loadsInFlight >= (_bulkRuns > 0 ? 1 : kMaxLoadsInFlight) || inGap
        || (_loadsInFlight > 0 && loadBytesCounted() + expected > kLoadMemoryBudget)) {
        // A hub flooding events must not open connections, nor take memory, without
        // end; the load that starts when one ends (or the gap does) still comes after
        // this call.
        _loadPending = true;
        if (inGap && _loadsInFlight == 0 && !_pendingLoadTimer.isActive())
            _pendingLoadTimer.start(kBulkLoadGap - sinceLast);
        co_return;
    }
    // Sent after every trigger so far: none is left waiting for another load.
    _loadPending = false;
    _pendingLoadTimer.stop();
    _lastLoadStart.start();
    QPointer self(this);
    const std::vector<dashboard_load::Request>& requests = dashboard_load::requests();
    const auto load = std::make_shared<LoadInFlight>(++_loadsStarted, expected, requests.size());
    _loads.push_back(load);
    ++_loadsInFlight;
    _state.setState([this] { _state.isLoading = true; });
    std::vector<QCoro::Task<>> gathering;
    gathering.reserve(requests.size());
    for (size_t i = 0; i < requests.size(); ++i)
        gathering.push_back(gather(load, i, dashboard_load::send(_api, requests[i])));
    for (QCoro::Task<>& reply : gathering)
        co_await std::move(reply);
    std::optional<dashboard_load::Replies> replies;
    if (!load->failure) {
        // Each reply goes under the request it answers.
        replies.emplace();
        for (size_t i = 0; i < requests.size(); ++i)
            (*replies)[requests[i].path] = std::move(load->replies[i]);
    }
    const bool unreachable = load->unreachable;
    if (!self)
        co_return;
    --_loadsInFlight;
    std::erase(_loads, load);
    if (!load->failure && !load->dropped)
        _lastLoadBytes = load->bytes;
    load->drop();
    // A load that started earlier but ends later would show older lists than those shown.
    if (load->number > _newestLoadShown) {
        bool applied = false;
        if (replies) {
            _newestLoadShown = load->number;
            try {
                _state.setState([&] {
                    _state.hubReachable = true;
                    _state.loadedAt = QTime::currentTime();
                    _state.applyLoad(*replies);
                });
                applied = true;
            } catch (...) {
                // A list of the wrong kind: what came before it stays.
            }
            // The loads started before this one can no longer be shown.
            for (const std::shared_ptr<LoadInFlight>& older : _loads)
                if (older->number < load->number)
                    older->drop();
        }
        if (applied) {
            _signupNotice->announce(_state.newPendingUsers);
        } else {
            _state.setState([&] {
                _state.isLoading = false;
                if (unreachable)
                    _state.hubReachable = false;
            });
            _showToast(QStringLiteral("Error loading data"), true);
        }
    }
    startPendingLoad();
}

void DashboardScreen::startPendingLoad()
{
    if (std::exchange(_loadPending, false))
        coro::startDetached(_loadData(), QStringLiteral("Load held back"));
}

QCoro::Task<> DashboardScreen::_runAction(QCoro::Task<QJsonObject> request, QString successNotice)
{
    QPointer self(this);
    std::optional<QString> failure;
    bool outcomeUnknown = false;
    try {
        co_await std::move(request);
    } catch (const TransportError&) {
        // The hub may have done it all the same: the rows must show what it holds.
        failure = errorText(std::current_exception());
        outcomeUnknown = true;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure) {
        _showToast(*failure, true);
        if (outcomeUnknown)
            coro::startDetached(_loadData(), QStringLiteral("Reload after an unknown outcome"));
        co_return;
    }
    _showToast(successNotice);
    coro::startDetached(_loadData(), QStringLiteral("Reload after an action"));
}

QCoro::Task<> DashboardScreen::_approveUser(const QString& id)
{
    return _runAction(_api.post(QStringLiteral("/api/auth/approve/") + id), QStringLiteral("User approved"));
}

QCoro::Task<> DashboardScreen::_denyUser(const QString& id)
{
    return _runAction(_api.post(QStringLiteral("/api/auth/deny/") + id), QStringLiteral("User denied"));
}

QCoro::Task<> DashboardScreen::_deleteUser(QString id, QString displayName)
{
    QPointer self(this);
    ConfirmDialog dialog(QStringLiteral("Delete User"),
                         QStringLiteral("Delete %1? This cannot be undone.").arg(displayName), QStringLiteral("Delete"),
                         palette::danger, this, ConfirmDialog::Emphasis::Text);
    const bool confirmed = co_await dialog.ask();
    if (!self || !confirmed)
        co_return;
    co_await _runAction(_api.deleteResource(QStringLiteral("/api/auth/users/") + id), QStringLiteral("User deleted"));
}

QCoro::Task<> DashboardScreen::_breakLock(const QString& fileId)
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

QCoro::Task<> DashboardScreen::_startHub()
{
    if (!_hubStart || _state.hubStartProgress)
        co_return;
    QPointer self(this);
    // The boot's own steps, told through a boot state of their own into the strip.
    AdminSplashScreenState progress;
    connect(&progress, &ScreenState::changed, this,
            [this, &progress] { _state.setState([&] { _state.hubStartProgress = progress.statusText; }); });
    _state.setState([this] { _state.hubStartProgress = QStringLiteral("Starting backend server..."); });
    BootConfig boot = *_hubStart;
    boot.timings = _timings;
    const QUrl healthUrl(_api.baseUrl() + QStringLiteral("/api/health"));
    auto hub = co_await hub_boot::startBackendServer(&progress, boot);
    if (!self)
        co_return;
    const hub_boot::PollOutcome poll = co_await hub_boot::pollForServer(&progress, healthUrl, _timings, hub);
    if (!self)
        co_return;
    disconnect(&progress, nullptr, this, nullptr);
    _state.setState([this] { _state.hubStartProgress.reset(); });
    if (!poll.ready) {
        _showToast(poll.detail.isEmpty() ? poll.failure : poll.failure + QStringLiteral(": ") + poll.detail, true);
        co_return;
    }
    // A hub that has lost the session refuses this load, and the sign-in comes back.
    co_await _loadData();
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
