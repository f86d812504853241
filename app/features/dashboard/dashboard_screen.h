#pragma once

#include "core/constants.h"
#include "dashboard_screen_state.h"
#include "features/splash/boot_state.h"
#include "services/live_events.h"
#include "tab_descriptions.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class ApiService;
class BulkBar;
class DashboardHeader;
class HubStrip;
class QStackedWidget;
class QToolButton;
class SignupNotice;
class Toast;
class UsbOverlay;
struct LoadInFlight;

// The main screen after sign-in: the hub's status, its sign-ups, users, files, locks
// and activity log, and the administrator's actions on them. Stays until the end of
// the run.
class DashboardScreen : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashboardScreen)
public:
    // At most this many loads at once; each is seven requests, so seven connections.
    static constexpr int kMaxLoadsInFlight = 16;
    // What the loads in flight may hold at once of their replies and rows: a load that
    // would pass it waits as the pending one. One load always runs.
    static constexpr qint64 kLoadMemoryBudget = qint64{256} * 1024 * 1024;
    // At most this many requests of one bulk approve or deny at once.
    static constexpr int kMaxBulkInFlight = 4;
    // During a bulk run, a load starts at least this long after the one before it began.
    static constexpr std::chrono::milliseconds kBulkLoadGap{1000};

    // Later: the screen is styled at once and asks nothing of the hub until start(), so
    // that it can be made while the sign-in is still under way.
    enum class Start { Now, Later };

    explicit DashboardScreen(ApiService& api, Timings timings = {}, QWidget* parent = nullptr,
                             Start start = Start::Now);
    // Whatever is still in flight finds the screen gone and drops its outcome.
    ~DashboardScreen() override;

    // Starts the loads, the live channel and the update check of a screen made to
    // start later; once only.
    void start();

    ApiService& api() const { return _api; }
    const DashboardScreenState& state() const { return _state; }
    // What the loads in flight hold now of their replies and rows (ListReply::bytes).
    qint64 loadBytesHeld() const;

    // The console started the hub at boot this way: while the hub is not reachable, the
    // dashboard offers to start it again.
    void offerHubStart(BootConfig boot);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void initState();
    // Refreshes everything from the hub's replies to one set of requests sent at once;
    // never raises. At most kMaxLoadsInFlight run at once, one while a bulk run is in
    // progress (and kBulkLoadGap after the last began), and only as many as kLoadMemoryBudget allows, each counted at
    // what the last complete load held (at the whole budget before one has) or at what it holds, if more: a call past
    // that starts one more load as soon as one ends, however many such calls come. A load that can no longer be shown,
    // because a load started after it has shown its replies or one of its requests failed, drops its replies at once
    // and each that comes later as it comes.
    QCoro::Task<> _loadData();
    void startPendingLoad();
    qint64 loadBytesCounted() const;
    // One notice at the bottom of the screen, after those already waiting.
    void _showToast(const QString& message, bool isError = false);

    // The row actions: each sends one request, reports its outcome and reloads after
    // a success; none raises. Each `id` is already a safe path segment.
    QCoro::Task<> _approveUser(const QString& id);
    QCoro::Task<> _denyUser(const QString& id);
    // Asks first.
    QCoro::Task<> _deleteUser(QString id, QString displayName);
    QCoro::Task<> _breakLock(const QString& fileId);
    // Asks first; never raises.
    QCoro::Task<> _safeEject();

    void _connectWebSocket();
    void _checkForUpdates();
    // Awaits an action's request, already sent; then its notice and, after a success, a reload.
    QCoro::Task<> _runAction(QCoro::Task<QJsonObject> request, QString successNotice);
    // "Start Hub": the boot's launch and health poll once more, then a load; one at a time.
    QCoro::Task<> _startHub();
    QCoro::Task<> _openDeveloperInfo();
    QCoro::Task<> _changePassword();

    // One run of a bulk action, shared by the requests it keeps in flight.
    struct BulkRun {
        QString path; // the request's path up to the id
        QStringList ids;
        QPointer<BulkBar> bar;
        int action = 0;
        qsizetype next = 0; // the index of the next id to send
        int done = 0;
        int succeeded = 0;
        QList<qsizetype> failed;
        std::optional<QString> firstFailure;
        // Stop, a hub gone or a refused session: nothing more is sent.
        bool ended = false;
        bool sessionRefused = false;
    };
    // Approves or denies each of these sign-ups (deny asks first), in order, at most
    // kMaxBulkInFlight at once; then one notice and, after any success (and unless the
    // session was refused), one load. Those
    // that failed or were not sent stay selected. Never raises.
    QCoro::Task<> _decideMany(QPointer<RecordTab> tab, int action, RowOperation operation, QStringList ids,
                              QVariantList keys);
    // The pending sign-ups with these keys, in the keys' order.
    std::vector<hub_rows::Signup> _pendingWithKeys(const QVariantList& keys) const;
    // Sends the run's next request whenever one of its own is answered, until none is left
    // or the run has ended.
    QCoro::Task<> _decideInTurn(std::shared_ptr<BulkRun> run);

    // A tab of the list, its actions bound to the operations it names.
    RecordTab* _buildTab(const DashboardTab& tab);
    void _rowAction(RowOperation operation, const QString& id, const QString& title);
    void chainFocus();
    void refresh();
    // Gives the tab the state's list when it shows another; whether it did. A tab's rows
    // are replaced only when a load brought another list than the one shown.
    bool feedTab(int index);
    // Feeds the first tab whose list is behind, and comes back for the next.
    void feedTabOutOfSight();
    void refreshStrip();
    void setOverlayShown(bool shown);
    // The tab `step` places on from the current one, round the ends.
    void stepTab(int step);

    ApiService& _api;
    const Timings _timings;
    DashboardScreenState _state;
    LiveEvents _channel;
    // Loads are numbered as they start.
    quint64 _loadsStarted = 0;
    quint64 _newestLoadShown = 0;
    int _loadsInFlight = 0;
    // Bulk runs in progress: loads go one at a time meanwhile, kBulkLoadGap apart.
    int _bulkRuns = 0;
    bool _loadPending = false;
    QElapsedTimer _lastLoadStart;
    // Starts the pending load once the gap of a bulk run has passed.
    QTimer _pendingLoadTimer;
    // The loads in flight, oldest first.
    std::vector<std::shared_ptr<LoadInFlight>> _loads;
    // What the last load that received all its replies held of them.
    std::optional<qint64> _lastLoadBytes;
    bool _started = false;
    std::optional<BootConfig> _hubStart;

    QWidget* _content;
    DashboardHeader* _header;
    HubStrip* _strip;
    // Each tab's find bar, between the tab bar and the tab area: a load's placeholder
    // takes the tab area, never the find field's focus or keystrokes.
    QWidget* _findBars;
    QStackedWidget* _tabArea;
    QStackedWidget* _tabPages;
    // One per entry of dashboard_tabs::tabs(), in its order.
    std::vector<RecordTab*> _tabs;
    // The lists the tabs show now, so that a refresh that brought no new list leaves
    // their rows alone.
    std::vector<const void*> _shownLists;
    QTimer _feedTabsOutOfSight;
    QToolButton* _refreshButton;
    UsbOverlay* _overlay;
    Toast* _toast;
    SignupNotice* _signupNotice;
};
