#include "dashboard_screen_state.h"

#include "services/hub_record.h"
#include "tab_descriptions.h"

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

const std::vector<dashboard_load::Request>& dashboard_load::requests()
{
    static const std::vector<Request> all = [] {
        std::vector<Request> list{{health}};
        for (const DashboardTab& tab : dashboard_tabs::tabs())
            list.push_back(tab.request);
        list.push_back({usb});
        return list;
    }();
    return all;
}

void DashboardScreenState::applyLoad(const dashboard_load::Replies& replies)
{
    Q_ASSERT(replies.size() == qsizetype(dashboard_load::requests().size()));
    newPendingUsers = QJsonArray();
    health = replies.value(dashboard_load::health);
    for (const DashboardTab& tab : dashboard_tabs::tabs())
        this->*tab.records = listOf(replies.value(tab.request.path), tab.replyKey);
    const QJsonObject usb = replies.value(dashboard_load::usb);
    usbConnected = hub_record::isTrue(usb, QStringLiteral("connected"));
    usbInfo = hub_record::object(usb, QStringLiteral("info"));
    isLoading = false;

    QSet<QJsonValue> ids;
    ids.reserve(pendingUsers.size());
    for (const QJsonValue& record : std::as_const(pendingUsers)) {
        const QJsonValue id = idOf(record);
        if (_knownPendingIds && usbConnected && !_knownPendingIds->contains(id) && !ids.contains(id))
            newPendingUsers.append(record);
        ids.insert(id);
    }
    _knownPendingIds = std::move(ids);
}
