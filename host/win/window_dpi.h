#pragma once

#include <windows.h>

// A window's outer rectangle, the frame included.
struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const WindowRect&) const = default;
};

// logical (96 DPI units) in physical pixels at dpi, each product truncated toward zero.
WindowRect ScaleForDpi(const WindowRect& logical, UINT dpi);

// The DPI of the monitor nearest point (physical pixels); 96 when the system cannot tell.
UINT DpiOfMonitorNearest(POINT point);

// Moves and sizes the window to logical, scaled by the DPI of the monitor nearest its
// origin taken as a physical point.
void PlaceWindow(HWND window, const WindowRect& logical);

// Lets the system scale the window's frame with its DPI. Only meaningful while the
// window handles WM_NCCREATE; looked up once at run time, as older systems lack it. True
// when the system offers it (and it was called).
bool EnableNonClientDpiScalingIfOffered(HWND window);
