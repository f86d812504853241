#pragma once

#include <windows.h>

#include <optional>

// Whether title bars should be dark, after the user's app theme
// ("AppsUseLightTheme" of the current user): TRUE for 0, FALSE for any other value,
// nothing when the value is missing or not a DWORD.
std::optional<BOOL> TitleBarDarkMode();

// Makes the window's title bar dark or light after TitleBarDarkMode; leaves it as the
// system draws it when the setting cannot be read. Run it again on
// WM_DWMCOLORIZATIONCOLORCHANGED so that the title bar follows a change of theme.
void ApplyTitleBarTheme(HWND window);
