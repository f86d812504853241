#include "dashboard_screen_state.h"

#include "services/hub_record.h"
#include "tab_descriptions.h"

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

QCoro::Task<std::any> dashboard_load::send(ApiService& api, Request request)
{
    if (request.fetch) {
        std::any reply = co_await request.fetch(api, request);
        co_return reply;
    }
    const QJsonObject reply = co_await api.get(request.path, request.query);
    co_return std::any(reply);
}

void DashboardScreenState::applyLoad(const dashboard_load::Replies& replies)
{
    Q_ASSERT(replies.size() == qsizetype(dashboard_load::requests().size()));
    newPendingUsers.clear();
    health = std::any_cast<QJsonObject>(replies.value(dashboard_load::health));
    for (const DashboardTab& tab : dashboard_tabs::tabs())
        tab.assign(*this, replies.value(tab.request.path));
    const auto usb = std::any_cast<QJsonObject>(replies.value(dashboard_load::usb));
    usbConnected = hub_record::isTrue(usb, QStringLiteral("connected"));
    usbInfo = hub_record::object(usb, QStringLiteral("info"));
    isLoading = false;

    // The ids were gathered with the rows, on the worker: one look-up a row here.
    if (_knownPendingIds && usbConnected) {
        QSet<QString> added;
        for (const hub_rows::Signup& signup : pendingUsers) {
            const QString id = signup.id.key.value_or(QString());
            if (!_knownPendingIds->contains(id) && !added.contains(id)) {
                newPendingUsers.push_back(signup);
                added.insert(id);
            }
        }
    }
    _knownPendingIds = pendingUsers.keys ? pendingUsers.keys : std::make_shared<const QSet<QString>>();
}
