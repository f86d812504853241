/*
 * Fills a splash state by hand for each named look and writes it from a new SplashView, so no look
 * carries over anything of the one before.
 */
#include "shots.h"

#include "features/splash/splash_screen.h"
#include "features/splash/splash_view.h"

#include <QTest>

namespace {

struct Look {
    const char* name;
    QString status;
    // The downloaded share from 0.0 to 1.0; -1.0 means that no share is known.
    double progress;
    bool failed;
    QString detail = {};
};

} // namespace

void renderSplashShots(const ShotWriter& write)
{
    // 0.996 comes to 99.6 percent, which rounds to 100 although the download still runs; it is
    // drawn beside the finished 1.0 so that the two can be compared.
    const Look looks[] = {
        {"splash_starting", QStringLiteral("Connecting to hub... (3/20)"), -1.0, false},
        {"splash_download_0", QStringLiteral("Downloading Node.js (LTS)..."), 0.0, false},
        {"splash_download_996", QStringLiteral("Downloading Node.js (LTS)..."), 0.996, false},
        {"splash_download_done", QStringLiteral("Downloading Node.js (LTS)..."), 1.0, false},
        {"splash_failed", QStringLiteral("Server not reachable — check connection"), -1.0, true},
        {"splash_failed_hub_stopped", QStringLiteral("The hub stopped before it answered"), -1.0, true,
         QStringLiteral("Port 8080 is already in use by another program")},
    };
    for (const Look& look : looks) {
        // The view alone, after its entrance, showing a state: no boot runs.
        AdminSplashScreenState state;
        state.statusText = look.status;
        state.downloadProgress = look.progress;
        state.bootFailed = look.failed;
        state.failureDetail = look.detail;
        SplashView view;
        view.setEntrance(1.0);
        view.display(state);
        // The activity dot brightens over its first second.
        QTest::qWait(1000);
        write(QString::fromLatin1(look.name), view);
    }
}
