#pragma once

#include "core/screen_state.h"
#include "services/api_service.h"

#include "services/hub_rows.h"

#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QTime>

#include <any>
#include <functional>
#include <optional>
#include <vector>

// What one load of the dashboard asks the hub for.
namespace dashboard_load {

inline const QString health = QStringLiteral("/api/health");
inline const QString pending = QStringLiteral("/api/auth/pending");
inline const QString users = QStringLiteral("/api/admin/users");
inline const QString files = QStringLiteral("/api/admin/files/all");
inline const QString locks = QStringLiteral("/api/admin/locks");
inline const QString logs = QStringLiteral("/api/admin/logs");
inline const QString usb = QStringLiteral("/api/admin/usb-status");

// A GET of the path, with the query when there is one.
struct Request {
    QString path;
    std::optional<Query> query = std::nullopt;
    // Sends it and reads the reply (as a tab reads its list, into rows); none: the
    // reply's object, as ApiService::get gives it.
    std::function<QCoro::Task<std::any>(ApiService& api, Request request)> fetch = {};
    // About what holding a reply of fetch costs (a list's ListReply::bytes); none: nothing
    // to speak of.
    std::function<qint64(const std::any& reply)> heldBytes = {};
};

// Completes with what the request's fetch made of its reply.
QCoro::Task<std::any> send(ApiService& api, Request request);

// One load's requests, sent together in this order: the health, each tab's list in
// the order of the tab bar, the USB status.
const std::vector<Request>& requests();

// One load's replies, each under the path of the request it answers.
using Replies = QMap<QString, std::any>;

} // namespace dashboard_load

// What the dashboard shows of the hub. The records are compact rows (hub_rows.h) in the
// hub's order; each successful load replaces the lists whole.
class DashboardScreenState : public ScreenState {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashboardScreenState)
public:
    using ScreenState::ScreenState;

    // Assigns the replies of a load in the order of its requests. A list or the USB info
    // of another kind raises TypeError at that step: what was assigned before it stays,
    // nothing after it is, and isLoading is left for the caller to end.
    void applyLoad(const dashboard_load::Replies& replies);

    std::optional<QJsonObject> health;
    hub_rows::List<hub_rows::Signup> pendingUsers;
    hub_rows::List<hub_rows::User> users;
    hub_rows::List<hub_rows::File> files;
    hub_rows::List<hub_rows::Lock> locks;
    hub_rows::List<hub_rows::LogEntry> logs;
    bool isLoading = true;
    bool usbConnected = true;
    bool isEjecting = false;
    std::optional<QJsonObject> usbInfo;
    // False once a load failed on the transport or the live channel lost the hub: the
    // header then shows no health, and the lists are those of loadedAt. True again
    // with the next load that succeeds.
    bool hubReachable = true;
    // When the lists shown were loaded; none before the first load.
    std::optional<QTime> loadedAt;
    // While the dashboard starts the hub again: what its start says so far.
    std::optional<QString> hubStartProgress;
    // The pending sign-ups of the last load, in the hub's order, whose ids the complete
    // load before it did not list: none after the first complete load, after one that
    // raised, or while the hub reports its USB storage gone.
    std::vector<hub_rows::Signup> newPendingUsers;

private:
    // The pending ids of the last complete load, as shown; none before the first.
    std::shared_ptr<const QSet<QString>> _knownPendingIds;
};
