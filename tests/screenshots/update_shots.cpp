#include "shots.h"

#include "dialogs/update_dialog.h"
#include "ui/palette.h"
#include "ui/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A stand-in for the screen beneath the dialog.
void fillScreen(QWidget& screen)
{
    AppTheme::setBackground(screen, palette::pageBackground);
    auto* layout = new QVBoxLayout(&screen);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->addWidget(
        AppTheme::label(QStringLiteral("Dashboard"), AppTheme::headlineMedium(), QColor::fromRgba(palette::bright)));
    layout->addStretch();
    screen.resize(1280, 720);
    screen.show();
}

// The wait lets the dialog repaint after the last click or advance() before OverScreen grabs it.
void shoot(const ShotWriter& write, const QString& name, QWidget& screen, UpdateDialog& dialog)
{
    QTest::qWait(20);
    OverScreen shot(screen, dialog);
    write(name, shot);
}

} // namespace

void renderUpdateShots(const ShotWriter& write)
{
    // Ticks only when told, so that each look is the one named.
    Timings timings;
    timings.updateProgressTick = std::chrono::hours(1);
    const QString changelog = QStringLiteral("- Faster file listing on large drives\n"
                                             "- Safer eject when a transfer is under way\n"
                                             "- Fixes for the activity log");
    for (const bool forced : {false, true}) {
        QWidget screen;
        fillScreen(screen);
        // Declared after the screen it has as parent, so it is destroyed first and the screen does
        // not delete it a second time.
        UpdateDialog dialog(
            {QStringLiteral("1.2.0"), QStringLiteral("https://updates.example/admin-1.2.0.msi"), changelog, forced},
            &screen, timings);
        // open() returns at once, unlike exec(), so the steps below can work the dialog from here.
        dialog.open();
        const QString kind = forced ? QStringLiteral("forced") : QStringLiteral("offer");
        shoot(write, QStringLiteral("update_%1").arg(kind), screen, dialog);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("downloadButton")), Qt::LeftButton);
        // The click above has to come first, as it starts the download. Nine steps leave the
        // progress part of the way for this picture.
        for (int tick = 0; tick < 9; ++tick)
            dialog.state().advance();
        shoot(write, QStringLiteral("update_%1_downloading").arg(kind), screen, dialog);
        // Runs to the end however many steps are left, so the number of ticks can change without
        // touching this.
        while (!dialog.state().downloadFinished)
            dialog.state().advance();
        shoot(write, QStringLiteral("update_%1_complete").arg(kind), screen, dialog);
        // No link opener is registered here: the address cannot be handed over.
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("installButton")), Qt::LeftButton);
        shoot(write, QStringLiteral("update_%1_install_failed").arg(kind), screen, dialog);
    }
}
