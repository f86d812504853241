#include "platform_host.h"

#include "com_apartment.h"
#include "console_setup.h"
#include "title_bar_theme.h"
#include "wide_text.h"
#include "window_dpi.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QWidget>

#include <windows.h>

namespace {

// The UI toolkit's window messages, seen before it handles them; it handles every one.
class WindowMessages : public QAbstractNativeEventFilter {
public:
    HWND mainWindow = nullptr;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_NCCREATE)
            EnableNonClientDpiScalingIfOffered(msg->hwnd);
        else if (msg->hwnd == mainWindow)
            FollowThemeChange(msg->hwnd, msg->message, msg->lParam);
        return false;
    }
};

} // namespace

struct PlatformHost::Native {
    ComApartment com;
    WindowMessages messages;
};

// The arguments are read from the process's wide command line: argv is in the ANSI
// code page, which cannot hold every name.
PlatformHost::PlatformHost(int, char*[])
{
    AttachConsoleOrOpenForDebugger();
    _native = std::make_unique<Native>();
    _arguments = CommandLineArgumentsUtf8();
}

PlatformHost::~PlatformHost()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeNativeEventFilter(&_native->messages);
}

void PlatformHost::prepareWindows()
{
    QCoreApplication::instance()->installNativeEventFilter(&_native->messages);
}

void PlatformHost::waitForFonts() {}

// The toolkit's logical placement rounds; the system's is exact: the outer rectangle,
// each product truncated, at the DPI of the monitor nearest the origin.
void PlatformHost::placeMainWindow(QWidget& window, QPoint origin, QSize size)
{
    const HWND hwnd = reinterpret_cast<HWND>(window.winId());
    _native->messages.mainWindow = hwnd;
    PlaceWindow(hwnd, WindowRect{origin.x(), origin.y(), size.width(), size.height()});
    ApplyTitleBarTheme(hwnd);
}
