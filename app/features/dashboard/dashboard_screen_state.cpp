/*
 * Turns the replies of one dashboard load into the shown state and, by comparing pending ids with
 * those of the last complete load, picks out the sign-ups that are new.
 */
#include "dashboard_screen_state.h"

#include "services/hub_record.h"

namespace {

// Absent or null is an empty list.
QJsonArray listOf(const QJsonObject& reply, const QString& key)
{
    return hub_record::list(reply, key).value_or(QJsonArray());
}

QJsonValue idOf(const QJsonValue& record)
{
    return record.toObject().value(QLatin1String("id"));
}

} // namespace

void DashboardScreenState::applyLoad(const std::vector<QJsonObject>& replies)
{
    Q_ASSERT(replies.size() == kLoadReplies);
    // Cleared before any step that can raise, so a load that stops partway does not leave an
    // earlier load's new sign-ups standing.
    newPendingUsers = QJsonArray();
    health = replies[0];
    pendingUsers = listOf(replies[1], QStringLiteral("pending"));
    users = listOf(replies[2], QStringLiteral("users"));
    files = listOf(replies[3], QStringLiteral("files"));
    locks = listOf(replies[4], QStringLiteral("locks"));
    logs = listOf(replies[5], QStringLiteral("logs"));
    usbConnected = hub_record::isTrue(replies[6], QStringLiteral("connected"));
    usbInfo = hub_record::object(replies[6], QStringLiteral("info"));
    isLoading = false;

    QSet<QJsonValue> ids;
    ids.reserve(pendingUsers.size());
    for (const QJsonValue& record : std::as_const(pendingUsers)) {
        const QJsonValue id = idOf(record);
        // usbConnected already holds this load's value. With ids 1 and 2 known and 2, 3, 3
        // pending, only the first 3 is appended.
        if (_knownPendingIds && usbConnected && !_knownPendingIds->contains(id) && !ids.contains(id))
            newPendingUsers.append(record);
        ids.insert(id);
    }
    // Replaced even while the USB storage is gone, so sign-ups first listed then do not count as
    // new once it is back.
    _knownPendingIds = std::move(ids);
}
