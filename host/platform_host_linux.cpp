#include "platform_host.h"

#include <QGuiApplication>
#include <QString>

#include <fontconfig/fontconfig.h>

#include <thread>

// Qt places and scales the window itself here. Reading the system's font configuration
// takes milliseconds of the start; it runs beside the application object's set-up and
// the window's first frame, which need no fonts, and the first text finds it done.
struct PlatformHost::Native {
    std::thread fontConfiguration{[] { FcInit(); }};

    ~Native()
    {
        if (fontConfiguration.joinable())
            fontConfiguration.join();
    }
};

PlatformHost::PlatformHost(int argc, char* argv[]) : _native(std::make_unique<Native>())
{
    for (int i = 1; i < argc; ++i)
        _arguments.push_back(QString::fromLocal8Bit(argv[i]).toStdString());
}

PlatformHost::~PlatformHost() = default;

void PlatformHost::prepareWindows()
{
    // The desktop entry the folder ships: the desktop shows its name and icon for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("drive-selvane-admin"));
}

void PlatformHost::waitForFonts()
{
    if (_native->fontConfiguration.joinable())
        _native->fontConfiguration.join();
}

void PlatformHost::placeMainWindow(QWidget&, QPoint, QSize) {}
