/*
 * Places a window given in logical units at the physical pixels its monitor calls for, and has the
 * system scale its frame. PlaceWindow finds the DPI at the origin, ScaleForDpi converts the
 * rectangle, and the result goes to SetWindowPos.
 */
#include "window_dpi.h"

#include <shellscalingapi.h>

WindowRect ScaleForDpi(const WindowRect& logical, UINT dpi)
{
    const double scale = dpi / 96.0;
    // At 120 DPI the scale is 1.25: a width of 1280 becomes 1600, and an origin of 10 becomes
    // 12.5, cut to 12.
    const auto scaled = [scale](int value) { return static_cast<int>(value * scale); };
    return {scaled(logical.x), scaled(logical.y), scaled(logical.width), scaled(logical.height)};
}

UINT DpiOfMonitorNearest(POINT point)
{
    UINT dpiX = 0;
    UINT dpiY = 0;
    const HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    // 96 makes the scale 1, so without a known DPI the logical numbers are used unchanged.
    if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) || dpiX == 0)
        return 96;
    return dpiX;
}

void PlaceWindow(HWND window, const WindowRect& logical)
{
    const WindowRect physical = ScaleForDpi(logical, DpiOfMonitorNearest(POINT{logical.x, logical.y}));
    SetWindowPos(window, nullptr, physical.x, physical.y, physical.width, physical.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

bool EnableNonClientDpiScalingIfOffered(HWND window)
{
    using EnableNonClientDpiScaling = BOOL(WINAPI*)(HWND);
    // A process with windows keeps User32 loaded to its end, so the address stays good.
    static const auto enable = [] {
        const HMODULE user32 = GetModuleHandleW(L"user32.dll");
        return user32 ? reinterpret_cast<EnableNonClientDpiScaling>(
                   reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")))
                      : nullptr;
    }();
    if (enable)
        enable(window);
    return enable != nullptr;
}
