/*
 * Reads the user's light or dark setting from the registry and passes it to DWM for a window's
 * title bar. FollowThemeChange picks out the messages that matter and hands them to
 * ApplyTitleBarTheme, which reads the setting afresh on each call, so no cached mode can go stale.
 */
#include "title_bar_theme.h"

#include <dwmapi.h>

#include <cwchar>

namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE, which older SDK headers lack.
constexpr DWORD kUseImmersiveDarkMode = 20;

} // namespace

std::optional<BOOL> TitleBarDarkMode()
{
    DWORD light = 0;
    DWORD size = sizeof light;
    const LSTATUS read =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    if (read != ERROR_SUCCESS)
        return std::nullopt;
    return light == 0 ? TRUE : FALSE;
}

std::optional<BOOL> ApplyTitleBarTheme(HWND window)
{
    const std::optional<BOOL> dark = TitleBarDarkMode();
    if (!dark)
        return std::nullopt;
    const BOOL value = *dark;
    DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &value, sizeof value);
    return dark;
}

std::optional<BOOL> FollowThemeChange(HWND window, UINT message, LPARAM lParam)
{
    // WM_SETTINGCHANGE may carry a null lParam, so that is tested before it is read as a string.
    const bool themeChanged = message == WM_DWMCOLORIZATIONCOLORCHANGED
                              || (message == WM_SETTINGCHANGE && lParam
                                  && std::wcscmp(reinterpret_cast<const wchar_t*>(lParam), L"ImmersiveColorSet") == 0);
    if (!themeChanged)
        return std::nullopt;
    return ApplyTitleBarTheme(window);
}
