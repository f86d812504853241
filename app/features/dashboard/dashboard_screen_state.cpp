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

    QSet<QString> ids;
    ids.reserve(pendingUsers.size());
    for (const hub_rows::Signup& signup : pendingUsers) {
        const QString id = signup.id.key.value_or(QString());
        if (_knownPendingIds && usbConnected && !_knownPendingIds->contains(id) && !ids.contains(id))
            newPendingUsers.push_back(signup);
        ids.insert(id);
    }
    _knownPendingIds = std::move(ids);
}
