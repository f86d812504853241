#include "title_bar_theme.h"

#include <dwmapi.h>

namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE, which older SDK headers lack.
constexpr DWORD kUseImmersiveDarkMode = 20;

} // namespace

std::optional<BOOL> TitleBarDarkMode()
{
    DWORD light = 0;
    DWORD size = sizeof light;
    const LSTATUS read = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    if (read != ERROR_SUCCESS)
        return std::nullopt;
    return light == 0 ? TRUE : FALSE;
}

void ApplyTitleBarTheme(HWND window)
{
    const std::optional<BOOL> dark = TitleBarDarkMode();
    if (!dark)
        return;
    const BOOL value = *dark;
    DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &value, sizeof value);
}
