/*
 * Takes an UpdateDialog over the given screen through offer, download, completion and a failed
 * install, first as an ordinary offer and then as a forced one, and writes the whole screen at
 * each stage.
 */
#include "shots.h"

#include "dialogs/update_dialog.h"

#include <QPushButton>
#include <QTest>

void renderUpdateShots(const ShotWriter& write, QWidget& screen)
{
    // Ticks only when told, so that each look is the one named.
    Timings timings;
    timings.updateProgressTick = std::chrono::hours(1);
    const QString changelog = QStringLiteral("- Faster file listing on large drives\n"
                                             "- Safer eject when a transfer is under way\n"
                                             "- Fixes for the activity log");
    const auto shoot = [&](const QString& name) {
        QTest::qWait(20);
        write(name, screen);
    };
    for (const bool forced : {false, true}) {
        UpdateDialog dialog(
            {QStringLiteral("1.2.0"), QStringLiteral("https://updates.example/admin-1.2.0.msi"), changelog, forced},
            &screen, timings);
        dialog.open();
        const QString kind = forced ? QStringLiteral("forced") : QStringLiteral("offer");
        shoot(QStringLiteral("update_%1").arg(kind));
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("downloadButton")), Qt::LeftButton);
        // Nine steps leave the download part of the way; the loop below then goes on to its end,
        // however many steps that takes.
        for (int tick = 0; tick < 9; ++tick)
            dialog.state().advance();
        shoot(QStringLiteral("update_%1_downloading").arg(kind));
        while (!dialog.state().downloadFinished)
            dialog.state().advance();
        shoot(QStringLiteral("update_%1_complete").arg(kind));
        // No link opener is registered here: the address cannot be handed over.
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("installButton")), Qt::LeftButton);
        shoot(QStringLiteral("update_%1_install_failed").arg(kind));
        // Closed before the next round opens its own. The dialog lives on the stack, so it is
        // destroyed before its parent screen and the parent does not delete it again.
        dialog.reject();
    }
}
