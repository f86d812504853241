/*
 * Turns UTF-16 from Windows into UTF-8, for one string or for the process's whole command line.
 */
#include "wide_text.h"

#include <windows.h>

#include <shellapi.h>

#include <cwchar>

std::string WideToUtf8(const wchar_t* s)
{
    if (!s)
        return {};
    const int units = static_cast<int>(wcsnlen(s, 32767));
    // This call only measures. The length is passed explicitly, so bytes counts no terminator; an
    // empty text also gives 0 and leaves below.
    const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, s, units, nullptr, 0, nullptr, nullptr);
    if (bytes == 0)
        return {};
    std::string utf8(bytes, '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, s, units, utf8.data(), bytes, nullptr, nullptr) == 0)
        return {};
    return utf8;
}

std::vector<std::string> CommandLineArgumentsUtf8()
{
    int count = 0;
    wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!split)
        return {};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(WideToUtf8(split[i]));
    LocalFree(split);
    return arguments;
}
