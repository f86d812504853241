#pragma once

#include <windows.h>

#include <optional>

// Whether title bars should be dark, after the user's app theme
// ("AppsUseLightTheme" of the current user): TRUE for 0, FALSE for any other value,
// nothing when the value is missing or not a DWORD.
std::optional<BOOL> TitleBarDarkMode();

// Makes the window's title bar dark or light after TitleBarDarkMode and returns the
// mode asked for; leaves it as the system draws it, and returns nothing, when the
// setting cannot be read.
std::optional<BOOL> ApplyTitleBarTheme(HWND window);

// Runs ApplyTitleBarTheme for a message that tells of a change of theme: a new
// colorization, or WM_SETTINGCHANGE for "ImmersiveColorSet", which is how a
// light/dark switch arrives. Returns what it applied; nothing for any other message.
std::optional<BOOL> FollowThemeChange(HWND window, UINT message, LPARAM lParam);
