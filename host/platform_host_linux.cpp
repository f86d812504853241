#include "platform_host.h"

#include <QString>

// Qt places and scales the window itself here; nothing else differs.
struct PlatformHost::Native {};

PlatformHost::PlatformHost(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
        _arguments.push_back(QString::fromLocal8Bit(argv[i]).toStdString());
}

PlatformHost::~PlatformHost() = default;

void PlatformHost::prepareWindows() {}

void PlatformHost::placeMainWindow(QWidget&, QPoint, QSize) {}
