// Renders every screen and dialog in its main looks to PNG files, offscreen, the screens
// at the window's default size or at WIDTHxHEIGHT ("min": the smallest window's):
//   screenshots OUTPUT_FOLDER [WIDTHxHEIGHT | min]
#include "shots.h"

#include "shell/admin_shell.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Has to come before QApplication, whose constructor loads the platform plugin. It also
    // replaces a value already set in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots");
    QSize size(1280, 720);
    if (argc > 2) {
        const QString asked = QString::fromLocal8Bit(argv[2]);
        // "800x600" gives two sides and is taken. "800", "800x600x2", "0x600" and "axb" all end in
        // the message and exit code 2, since toInt() gives 0 for what is no number.
        const QStringList sides = asked.split(u'x');
        if (asked == QLatin1String("min"))
            size = AdminShell::kMinimumSize;
        else if (sides.size() == 2 && sides[0].toInt() > 0 && sides[1].toInt() > 0)
            size = QSize(sides[0].toInt(), sides[1].toInt());
        else {
            std::fprintf(stderr, "screenshots: a size is WIDTHxHEIGHT or min, not %s\n", argv[2]);
            return 2;
        }
    }
    QDir().mkpath(folder);
    icons::loadFont();
    AppTheme::apply(app, AppTheme::darkTheme());

    const ShotWriter write = [&](const QString& name, QWidget& widget) {
        // A dialog takes the size its content asks for; everything else gets the window's size. A
        // widget with a fixed size keeps its own.
        if (widget.inherits("QDialog"))
            widget.adjustSize();
        else
            widget.resize(size);
        widget.show();
        QTest::qWait(50);
        const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
        widget.grab().save(path);
        std::printf("%s\n", qPrintable(path));
    };
    renderSplashShots(write);
    renderLoginShots(write);
    renderDashboardTabsShots(write);
    renderDashboardShots(write);
    return 0;
}
