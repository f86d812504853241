#include "host_window.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>

#include <cstdio>

namespace {

using AppMain = QWidget* (*)();

// The app library lives in data/ beside this executable, wherever it is started from.
AppMain loadAppMain()
{
    QLibrary library(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app")));
    auto entry = reinterpret_cast<AppMain>(library.resolve("velmora_app_main"));
    if (!entry)
        std::fprintf(stderr, "velmora: cannot load the app library: %s\n", qPrintable(library.errorString()));
    return entry;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const AppMain appMain = loadAppMain();
    if (!appMain)
        return 1;

    HostWindow window(appMain());
    window.show();
    return QApplication::exec();
}
