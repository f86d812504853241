#include "app_library.h"
#include "first_frame_report.h"
#include "host_window.h"
#include "platform_host.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

const QSize kSize(1280, 720);
// The splash screen's background, which the window shows until the splash is there.
const QColor kSplashBackground(0x0A, 0x0E, 0x1A);

int fail(const QString& what)
{
    std::fprintf(stderr, "velmora: %s\n", qPrintable(what));
    return 1;
}

QtMessageHandler defaultMessageHandler = nullptr;

// Without a usable window system the application object ends the process as a
// crash; say what is missing in one line and end with exit code 1 instead.
void startUpMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    defaultMessageHandler(type, context, message);
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "velmora: cannot bring up the window: %s\n", qPrintable(message.section(u'\n', 0, 0)));
        std::fflush(stderr);
        // Qt aborts once a handler returns from a fatal message, so the process has to end in
        // here.
        std::_Exit(1);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    PlatformHost platform(argc, argv);

    defaultMessageHandler = qInstallMessageHandler(startUpMessageHandler);
    QApplication application(argc, argv);
    qInstallMessageHandler(defaultMessageHandler);
    platform.prepareWindows();

    // The window comes first, in the splash's background; the fonts, the app library and
    // its content follow its first frame, and the splash, on the same colour, takes over.
    HostWindow window(kSplashBackground);
    AppLibrary app(QCoreApplication::applicationDirPath());
    window.afterFirstFrame([&] {
        platform.waitForFonts();
        if (!app.load()) {
            QCoreApplication::exit(fail(app.error()));
            return;
        }
        app.registerPlugins();
        QWidget* root = app.appMain(platform.arguments());
        if (!root) {
            QCoreApplication::exit(fail(QStringLiteral("the app library's entry point gave no window content")));
            return;
        }
        window.setContent(root);
    });
    const QRect placement = HostWindow::firstPlacement(kSize);
    if (!window.open(placement.topLeft(), placement.size()))
        return fail(QStringLiteral("cannot create the main window"));
    FirstFrameReport::watchIfAsked(window);
    platform.placeMainWindow(window, placement.topLeft(), placement.size());
    QObject::connect(&window, &HostWindow::closed, &application, &QCoreApplication::quit);
    return QApplication::exec();
}
