#include "update_checker.h"

#include "update_dialog.h"

#include "services/api_service.h"
#include "services/hub_record.h"
#include "ui/modal.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

namespace {

// The text field, or its default when absent or null; another kind raises.
QString textOr(const QJsonObject& reply, const QString& key, const QString& fallback)
{
    return hub_record::text(reply, key).value_or(fallback);
}

} // namespace

QCoro::Task<bool> UpdateChecker::checkForUpdate(QWidget* context, ApiService& api)
{
    const QPointer<QWidget> screen(context);
    try {
        const Query query{{QStringLiteral("app"), QStringLiteral("admin")},
                          {QStringLiteral("currentVersion"), kCurrentVersion}};
        const QJsonObject reply = co_await api.get(QStringLiteral("/api/updates/check"), query);
        if (!hub_record::isTrue(reply, QStringLiteral("updateAvailable")))
            co_return false;
        UpdateOffer offer;
        offer.latestVersion = textOr(reply, QStringLiteral("latestVersion"), QString());
        offer.downloadUrl = textOr(reply, QStringLiteral("downloadUrl"), QString());
        offer.changelog = textOr(reply, QStringLiteral("changelog"), QStringLiteral("Bug fixes and improvements"));
        offer.forced = hub_record::isTrue(reply, QStringLiteral("isForceUpdate"));
        if (!screen)
            co_return false;

        // Owned by the screen, so that it goes with it; otherwise deleted once closed.
        auto* dialog = new UpdateDialog(offer, screen);
        dialog->setBarrierDismissible(!offer.forced);
        const QPointer<UpdateDialog> shown(dialog);
        co_await ui::showModal(*dialog);
        if (shown)
            shown->deleteLater();
        co_return true;
    } catch (...) {
        // The check is a convenience: whatever failed, the dashboard goes on as it was.
    }
    co_return false;
}
