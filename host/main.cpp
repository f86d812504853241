#include "host_window.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>

#include <cstdio>

namespace {

using RegisterPlugins = void (*)();
using AppMain = QWidget* (*)();

struct AppEntry {
    RegisterPlugins registerPlugins = nullptr;
    AppMain appMain = nullptr;
};

// The app library lives in data/ beside this executable, wherever it is started from.
AppEntry loadApp()
{
    QLibrary library(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app")));
    AppEntry entry{reinterpret_cast<RegisterPlugins>(library.resolve("velmora_register_plugins")),
                   reinterpret_cast<AppMain>(library.resolve("velmora_app_main"))};
    if (!entry.registerPlugins || !entry.appMain)
        std::fprintf(stderr, "velmora: cannot load the app library: %s\n", qPrintable(library.errorString()));
    return entry;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const AppEntry app = loadApp();
    if (!app.registerPlugins || !app.appMain)
        return 1;

    // The native half of opening links is in place before the first screen.
    app.registerPlugins();
    HostWindow window(app.appMain());
    window.show();
    return QApplication::exec();
}
