// Renders every screen and dialog in its main looks to PNG files, offscreen:
//   screenshots OUTPUT_FOLDER
#include "shots.h"

#include "ui/icons.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <cstdio>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots");
    QDir().mkpath(folder);
    icons::loadFont();
    AppTheme::apply(app, AppTheme::darkTheme());

    const ShotWriter write = [&](const QString& name, QWidget& widget) {
        if (widget.inherits("QDialog"))
            widget.adjustSize();
        else
            widget.resize(1280, 720);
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
    renderUpdateShots(write);
    return 0;
}
