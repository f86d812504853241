#pragma once

#include "core/screen_state.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>

#include <optional>
#include <vector>

// What the dashboard shows of the hub. The records stay as the hub sent them, in its
// order; each successful load replaces the lists whole.
class DashboardScreenState : public ScreenState {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashboardScreenState)
public:
    using ScreenState::ScreenState;

    // The replies of one load, in request order: health, pending sign-ups, users,
    // files, locks, logs, USB status.
    static constexpr int kLoadReplies = 7;

    // Assigns the replies of a load in order. A list or the USB info of another kind
    // raises TypeError at that step: what was assigned before it stays, nothing after
    // it is, and isLoading is left for the caller to end.
    void applyLoad(const std::vector<QJsonObject>& replies);

    std::optional<QJsonObject> health;
    QJsonArray pendingUsers;
    QJsonArray users;
    QJsonArray files;
    QJsonArray locks;
    QJsonArray logs;
    bool isLoading = true;
    bool usbConnected = true;
    bool isEjecting = false;
    std::optional<QJsonObject> usbInfo;
    // The pending sign-ups of the last load, in the hub's order, whose ids the complete
    // load before it did not list: none after the first complete load, after one that
    // raised, or while the hub reports its USB storage gone.
    QJsonArray newPendingUsers;

private:
    // The pending ids of the last complete load; none before the first.
    std::optional<QSet<QJsonValue>> _knownPendingIds;
};
