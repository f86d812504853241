// The program's Windows layer on Windows or Wine: text conversion and the command
// line (through a real child process), the console a started program writes to
// (through real children), the theme setting in the registry and a window following
// it, the DPI arithmetic, and the resources built into this very executable, which
// links the program's resource file.
#include "com_apartment.h"
#include "console_setup.h"
#include "title_bar_theme.h"
#include "wide_text.h"
#include "window_dpi.h"

#include <windows.h>

#include <objbase.h>

#include <cstdio>
#include <cwchar>
#include <io.h>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The checks are counted here by expect alone; wmain prints both counts and turns failed into the
// exit code.
int passed = 0;
int failed = 0;

// Two lowercase digits for each byte, so that a line break or a zero byte in an argument cannot
// disturb the line-by-line output of printArguments. argumentsOfChild reverses it.
std::string hex(const std::string& bytes)
{
    std::string out;
    char digits[3];
    // The unsigned type matters: a negative char would be widened with its sign, and byte c3 would
    // print as ff.
    for (unsigned char c : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", c);
        out += digits;
    }
    return out;
}

// How a failed check prints a value.
std::string show(long long value)
{
    // Integers, DWORD and bool all end up in this overload. The overloads of show have to stand
    // above expect, which would not find those for built-in and standard types if they came later.
    return std::to_string(value);
}

std::string show(const std::string& bytes)
{
    // The size is that of the whole text while the hex stops after 32 bytes, which keeps a failure
    // on the 32,767 byte rows readable.
    return std::to_string(bytes.size()) + " bytes " + hex(bytes.substr(0, 32)) + (bytes.size() > 32 ? "..." : "");
}

std::string show(const std::vector<std::string>& list)
{
    std::string out = "[";
    for (const std::string& s : list)
        out += ' ' + hex(s);
    // An empty string shows as a doubled space: {"a", "", "b"} gives "[ 61  62 ]".
    return out + " ]";
}

std::string show(const std::optional<BOOL>& value)
{
    return value ? std::to_string(*value) : "none";
}

std::string show(const WindowRect& r)
{
    return std::to_string(r.x) + ',' + std::to_string(r.y) + ' ' + std::to_string(r.width) + 'x'
           + std::to_string(r.height);
}

// The lines a child left in each place, "\n" after each.
struct Destinations {
    std::string console;
    std::string out;
    std::string err;

    // Compares the texts whole, so lines in another order or a line written twice fail a row too.
    bool operator==(const Destinations&) const = default;
};

std::string show(const Destinations& d)
{
    const auto oneLine = [](std::string text) {
        // Each search starts from the beginning again, and it ends because the replacement holds
        // no "\n".
        for (size_t at; (at = text.find('\n')) != std::string::npos;)
            text.replace(at, 1, " | ");
        return '"' + text + '"';
    };
    return "console " + oneLine(d.console) + ", out " + oneLine(d.out) + ", err " + oneLine(d.err);
}

// Both values must have the very same type T, which is why callers spell out
// std::optional<BOOL>(), int(...) or DWORD(1). A mismatch is printed and counted and the run goes
// on, so code that needs a value from an earlier step has to test for it itself.
template <typename T>
void expect(const char* group, const std::string& row, const T& actual, const T& expected)
{
    if (actual == expected) {
        ++passed;
        return;
    }
    ++failed;
    std::printf("FAIL %s (%s): got %s, expected %s\n", group, row.c_str(), show(actual).c_str(),
                show(expected).c_str());
}

std::wstring repeated(wchar_t c, size_t count)
{
    return std::wstring(count, c);
}

// The child side of testCommandLine: prints its arguments, one hex line each, after
// their count.
constexpr wchar_t kPrintArguments[] = L"VELMORA_TEST_PRINT_ARGUMENTS";

// The count goes first so that the parent can tell a complete answer from a broken one. An empty
// argument still takes a line, an empty one.
int printArguments()
{
    const std::vector<std::string> arguments = CommandLineArgumentsUtf8();
    std::printf("%zu\n", arguments.size());
    for (const std::string& argument : arguments)
        std::printf("%s\n", hex(argument).c_str());
    return 0;
}

// Runs this program with commandLine, flags and variable set to value, and returns
// what it printed on its standard output.
std::string outputOfChild(std::wstring commandLine, const wchar_t* variable, const wchar_t* value, DWORD flags)
{
    // The program is named by its full path, apart from the command line, so the first word of
    // commandLine can be any name without changing what is started.
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    CreatePipe(&readEnd, &writeEnd, &inherit, 0);
    // The pipe was created with both ends inheritable, but only the write end is meant for the
    // child.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    // What the child prints on stderr appears with the output of the tests and does not enter the
    // returned text.
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child{};
    // The child gets a copy of this process's environment, and wmain picks its role from the
    // variable. It is removed again right after the start, so that the next child does not take
    // the same role.
    SetEnvironmentVariableW(variable, value);
    const BOOL started =
        CreateProcessW(self, commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup, &child);
    SetEnvironmentVariableW(variable, nullptr);
    // The pipe ends only when every write handle is closed. With this one open, the loop below
    // would wait forever after the child has gone.
    CloseHandle(writeEnd);
    std::string output;
    if (started) {
        char buffer[4096];
        DWORD got = 0;
        // Reading comes before waiting for the process: a child that fills the pipe blocks until
        // someone reads, and would never end. ReadFile fails once the last write end is closed,
        // which ends the loop.
        while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
            output.append(buffer, got);
        WaitForSingleObject(child.hProcess, 30000);
        CloseHandle(child.hProcess);
        CloseHandle(child.hThread);
    }
    CloseHandle(readEnd);
    // Empty when the child could not be started. argumentsOfChild reports that as a missing
    // answer, and in testConsole it matches no row, as each expects some line.
    return output;
}

// The lines of text, each without its "\n" or "\r\n".
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // The comparison with '\r' counts as 1 and shortens the line by that character. The test end >
    // start keeps an empty line from looking at the character before it. "a\r\n\n" gives "a" and
    // "", and text after the last "\n" is dropped.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start - (end > start && text[end - 1] == '\r')));
    return lines;
}

// Runs this program with commandLine and reads back the arguments it was handed.
std::vector<std::string> argumentsOfChild(const std::wstring& commandLine)
{
    const std::vector<std::string> lines = linesOf(outputOfChild(commandLine, kPrintArguments, L"1", 0));
    std::vector<std::string> arguments;
    // The first line must equal the number of lines after it: "2" has to be followed by exactly
    // two. The list returned otherwise holds a text no row expects, so the row fails with a
    // readable reason.
    if (lines.empty() || std::stoul(lines[0]) != lines.size() - 1)
        return {"(no answer from the child)"};
    for (size_t i = 1; i < lines.size(); ++i) {
        std::string bytes;
        // Takes two digits at a time, "c3bc" becoming the bytes c3 and bc. The bound is written as
        // j + 1 because size() - 1 would wrap around for the empty line of an empty argument.
        for (size_t j = 0; j + 1 < lines[i].size(); j += 2)
            bytes += static_cast<char>(std::stoi(lines[i].substr(j, 2), nullptr, 16));
        arguments.push_back(bytes);
    }
    return arguments;
}

// The program side of testConsole: takes the console as the program does, then
// writes a line through each of descriptor, handle and stream, stdout then stderr.
constexpr wchar_t kWriteLines[] = L"VELMORA_TEST_WRITE_LINES";

int writeLines()
{
    // This has to come before the first write, and the loop asks GetStdHandle only afterwards, so
    // it tests the handles as this call leaves them.
    AttachConsoleOrOpenForDebugger();
    for (const auto& [descriptor, handle, stream] :
         {std::tuple{1, STD_OUTPUT_HANDLE, stdout}, std::tuple{2, STD_ERROR_HANDLE, stderr}}) {
        const std::string number = std::to_string(descriptor);
        const std::string viaDescriptor = "fd " + number + "\n";
        _write(descriptor, viaDescriptor.data(), static_cast<unsigned>(viaDescriptor.size()));
        const std::string viaHandle = "handle " + number + "\n";
        DWORD written = 0;
        WriteFile(GetStdHandle(handle), viaHandle.data(), static_cast<DWORD>(viaHandle.size()), &written, nullptr);
        std::fprintf(stream, "stream %s\n", number.c_str());
        // Without the flush the line could stay in the C buffer until the process ends, behind
        // lines written later by descriptor and handle.
        std::fflush(stream);
    }
    return 0;
}

// The middle of testConsole: a console program with a console of its own and no
// window, as a terminal is. It starts the program side detached from its console, as
// the system starts a windowed program, with stdout and stderr on files where its
// variable says ("1", "2", "12", "-") and no handle elsewhere; then it prints each line
// the program left, after where it was found: "console", "out" or "err".
constexpr wchar_t kHoldConsole[] = L"VELMORA_TEST_HOLD_CONSOLE";

int holdConsole()
{
    wchar_t redirected[8] = L"";
    GetEnvironmentVariableW(kHoldConsole, redirected, std::size(redirected));
    // The program started below inherits the environment. If the variable stayed, wmain would take
    // the holdConsole branch again, since it tests that one before kWriteLines.
    SetEnvironmentVariableW(kHoldConsole, nullptr);
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // An entry that is not redirected keeps its null handle. That null is passed on as the child's
    // standard handle and later tells the reading loop to skip the entry.
    struct File {
        wchar_t digit;
        const char* name;
        wchar_t path[MAX_PATH] = L"";
        HANDLE handle = nullptr;
    };
    File files[] = {{L'1', "out"}, {L'2', "err"}};
    for (File& file : files) {
        // "12" contains both digits and "-" neither, so the variable works as a set of
        // descriptors.
        if (!std::wcschr(redirected, file.digit))
            continue;
        // With 0 as its number this call picks a free name and creates the file, which is why
        // CREATE_ALWAYS below opens one that already exists. The handle must be inheritable for
        // the child to write through it.
        GetTempFileNameW(folder, L"vel", 0, file.path);
        file.handle = CreateFileW(file.path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    // The order of files matters here: the first entry is stdout, the second stderr.
    startup.hStdOutput = files[0].handle;
    startup.hStdError = files[1].handle;
    PROCESS_INFORMATION child{};
    std::wstring line = L"velmora.exe";
    SetEnvironmentVariableW(kWriteLines, L"1");
    // DETACHED_PROCESS keeps the child from getting this console by inheritance, so lines can
    // reach it only if the child attaches by itself. Handles are inherited all the same, for the
    // files.
    if (CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                       &child)) {
        // The screen and the files are read only after the child has ended, when its lines are
        // complete.
        WaitForSingleObject(child.hProcess, 30000);
        CloseHandle(child.hProcess);
        CloseHandle(child.hThread);
    }

    // Standard output is the pipe to testConsole, so the screen has to be opened by name. Reading
    // its characters back needs GENERIC_READ.
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    GetConsoleScreenBufferInfo(console, &screen);
    // Runs up to and including the row of the cursor. After a final line break that row is blank
    // and is skipped below.
    for (SHORT row = 0; row <= screen.dwCursorPosition.Y; ++row) {
        std::vector<char> text(screen.dwSize.X);
        DWORD got = 0;
        ReadConsoleOutputCharacterA(console, text.data(), static_cast<DWORD>(text.size()), COORD{0, row}, &got);
        std::string shown(text.data(), got);
        // The screen pads each row with spaces. For a blank row find_last_not_of returns npos, and
        // npos + 1 is 0, so the whole text is erased.
        shown.erase(shown.find_last_not_of(' ') + 1);
        if (!shown.empty())
            std::printf("console %s\n", shown.c_str());
    }
    for (File& file : files) {
        if (!file.handle)
            continue;
        // This handle was opened for writing only, so the file is opened anew to read it.
        CloseHandle(file.handle);
        const HANDLE read = CreateFileW(file.path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
        char buffer[4096];
        DWORD got = 0;
        // One read is enough, as writeLines leaves three short lines in a file at most.
        ReadFile(read, buffer, sizeof buffer, &got, nullptr);
        CloseHandle(read);
        DeleteFileW(file.path);
        for (const std::string& written : linesOf(std::string(buffer, got)))
            std::printf("%s %s\n", file.name, written.c_str());
    }
    return 0;
}

void testWideToUtf8()
{
    struct Row {
        const char* name;
        // No value stands for a null pointer, which is a different input from an empty string.
        std::optional<std::wstring> input;
        std::string expected;
    };
    const std::vector<Row> rows{
        {"null", std::nullopt, ""},
        {"empty", L"", ""},
        {"ASCII", L"--verbose", "--verbose"},
        {"not ASCII", L"Gr\u00fc\u00dfe \u65e5\u672c",
         "Gr\xc3\xbc\xc3\x9f"
         "e \xe6\x97\xa5\xe6\x9c\xac"},
        {"a surrogate pair", L"\U0001F642", "\xf0\x9f\x99\x82"},
        {"an unpaired high surrogate", std::wstring(L"a") + wchar_t(0xD83D) + L"b", ""},
        {"an unpaired low surrogate", std::wstring(1, wchar_t(0xDE42)), ""},
        {"32,767 units", repeated(L'a', 32767), std::string(32767, 'a')},
        {"longer than 32,767 units", repeated(L'a', 40000), std::string(32767, 'a')},
        {"longer, two bytes a unit", repeated(L'\u00e9', 32768),
         [] {
             std::string s;
             for (int i = 0; i < 32767; ++i)
                 s += "\xc3\xa9";
             return s;
         }()},
    };
    for (const Row& row : rows)
        expect("WideToUtf8", row.name, WideToUtf8(row.input ? row.input->c_str() : nullptr), row.expected);
}

void testCommandLine()
{
    struct Row {
        const char* name;
        std::wstring commandLine;
        // Without the program name, the first word of the command line.
        std::vector<std::string> expected;
    };
    // An argument that cannot be converted comes back empty but keeps its place, so the ones after
    // it do not move up.
    const std::vector<Row> rows{
        {"no arguments", L"velmora.exe", {}},
        {"a flag and two words", L"velmora.exe --verbose \"two words\"", {"--verbose", "two words"}},
        {"program path with a space", L"\"C:\\Program Files\\Selvane\\velmora.exe\" x", {"x"}},
        {"an empty one kept", L"velmora.exe a \"\" b", {"a", "", "b"}},
        {"not ASCII",
         L"velmora.exe Gr\u00fc\u00dfe \U0001F642",
         {"Gr\xc3\xbc\xc3\x9f"
          "e",
          "\xf0\x9f\x99\x82"}},
        {"an unpaired surrogate", std::wstring(L"velmora.exe a ") + wchar_t(0xD800) + L" b", {"a", "", "b"}},
    };
    for (const Row& row : rows)
        expect("CommandLineArgumentsUtf8", row.name, argumentsOfChild(row.commandLine), row.expected);
}

void testConsole()
{
    struct Row {
        const char* name;
        const wchar_t* redirected;
        Destinations expected;
    };
    // The lines stand in the order in which writeLines sends them: descriptor, handle, stream.
    const char* out = "fd 1\nhandle 1\nstream 1\n";
    const char* err = "fd 2\nhandle 2\nstream 2\n";
    // A stream is not looked for on the console: Wine's C runtime cannot reopen one it
    // started without a handle for (Windows' can). Its redirected lines are.
    const std::vector<Row> rows{
        {"nothing redirected", L"-", {"fd 1\nhandle 1\nfd 2\nhandle 2\n", "", ""}},
        {"stdout to a file", L"1", {"fd 2\nhandle 2\n", out, ""}},
        {"stderr to a file", L"2", {"fd 1\nhandle 1\n", "", err}},
        {"both to files", L"12", {"", out, err}},
    };
    for (const Row& row : rows) {
        Destinations found;
        // CREATE_NO_WINDOW gives the holder a console of its own that is never shown, so the rows
        // do not depend on the console the tests run in.
        for (const std::string& line :
             linesOf(outputOfChild(L"holder.exe", kHoldConsole, row.redirected, CREATE_NO_WINDOW))) {
            // Only the first space separates: "console fd 1" is the place "console" and the line
            // "fd 1".
            const size_t space = line.find(' ');
            const std::string where = line.substr(0, space);
            const std::string text = line.substr(space + 1);
            // rfind with position 0 asks whether the text begins with "stream ". Such a line from
            // the console matches no later branch either and is dropped.
            if (where == "console" && text.rfind("stream ", 0) != 0)
                found.console += text + '\n';
            else if (where == "out")
                found.out += text + '\n';
            else if (where == "err")
                found.err += text + '\n';
        }
        expect("AttachConsoleOrOpenForDebugger", row.name, found, row.expected);
    }
}

// Every key of the current user is read from and written to a scratch key while one
// of these lives, so that the user's own theme is never touched.
class ScratchUser {
public:
    ScratchUser()
    {
        RegCreateKeyExW(HKEY_CURRENT_USER, kScratch, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &_key, nullptr);
        // The mapping holds for this process only. From here on HKEY_CURRENT_USER means the
        // scratch key, for the code under test as well as for the methods below.
        RegOverridePredefKey(HKEY_CURRENT_USER, _key);
    }
    ~ScratchUser()
    {
        // The mapping is lifted first. While it holds, the path kScratch would be looked up inside
        // the scratch key itself and the tree would not be deleted.
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        RegCloseKey(_key);
        RegDeleteTreeW(HKEY_CURRENT_USER, kScratch);
    }

    void setAppsUseLightTheme(DWORD type, const std::vector<BYTE>& data)
    {
        // Creates the Personalize key when it is missing. Type and bytes are stored as given, so
        // that a row can leave a value of the wrong kind.
        RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, kValue, type, data.data(), static_cast<DWORD>(data.size()));
    }
    // Removes the value but leaves its key, a different case from a user who has no such key.
    void removeAppsUseLightTheme() { RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, kValue); }

private:
    static constexpr wchar_t kScratch[] = L"Software\\velmora-test-win-layer";
    static constexpr wchar_t kPersonalize[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    static constexpr wchar_t kValue[] = L"AppsUseLightTheme";
    HKEY _key = nullptr;
};

void testTitleBarDarkMode()
{
    ScratchUser user;
    // This has to run before the first setAppsUseLightTheme, which creates the key.
    expect("TitleBarDarkMode", "no key", TitleBarDarkMode(), std::optional<BOOL>());
    struct Row {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
        std::optional<BOOL> expected;
    };
    // The bytes of a DWORD stand lowest first. Zero means dark and any other tested number light,
    // so 2 gives FALSE like 1. The QWORD is zero as well and still gives no answer, because its
    // type is wrong.
    const std::vector<Row> rows{
        {"0", REG_DWORD, {0, 0, 0, 0}, TRUE},
        {"1", REG_DWORD, {1, 0, 0, 0}, FALSE},
        {"2", REG_DWORD, {2, 0, 0, 0}, FALSE},
        {"a text", REG_SZ, {'0', 0, 0, 0}, std::nullopt},
        {"a QWORD", REG_QWORD, {0, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},
    };
    for (const Row& row : rows) {
        user.setAppsUseLightTheme(row.type, row.data);
        expect("TitleBarDarkMode", row.name, TitleBarDarkMode(), row.expected);
    }
    user.removeAppsUseLightTheme();
    expect("TitleBarDarkMode", "no value", TitleBarDarkMode(), std::optional<BOOL>());
}

// The window of testThemeChange hands the watched message to FollowThemeChange and
// keeps its answer.
UINT watchedMessage = 0;
// Kept apart from themeApplied, where no value could mean either that the message never came or
// that it called for no change.
bool watchedReceived = false;
std::optional<BOOL> themeApplied;

LRESULT CALLBACK followThemeWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages sent while the window is created or destroyed pass by here and leave the recorded
    // answer alone.
    if (message == watchedMessage) {
        watchedReceived = true;
        themeApplied = FollowThemeChange(window, message, lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void testThemeChange()
{
    ScratchUser user;
    // Message-only: Wine without a display has no top-level windows. The system sends
    // these, as posting refuses a message that carries a string.
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = followThemeWindow;
    windowClass.lpszClassName = L"velmora-test-theme";
    RegisterClassW(&windowClass);
    const HWND window =
        CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    expect("FollowThemeChange", "window created", window != nullptr, true);

    struct Row {
        const char* name;
        // No value means that the registry value is removed before the message is sent.
        std::optional<DWORD> appsUseLightTheme;
        UINT message;
        const wchar_t* setting;
        std::optional<BOOL> expected;
    };
    const std::vector<Row> rows{
        {"switched to dark", 0, WM_SETTINGCHANGE, L"ImmersiveColorSet", TRUE},
        {"switched to light", 1, WM_SETTINGCHANGE, L"ImmersiveColorSet", FALSE},
        {"another setting", 0, WM_SETTINGCHANGE, L"Policy", std::nullopt},
        {"no setting named", 0, WM_SETTINGCHANGE, nullptr, std::nullopt},
        {"a new colorization", 0, WM_DWMCOLORIZATIONCOLORCHANGED, nullptr, TRUE},
        {"a system colour", 0, WM_SYSCOLORCHANGE, nullptr, std::nullopt},
        {"the setting unreadable", std::nullopt, WM_SETTINGCHANGE, L"ImmersiveColorSet", std::nullopt},
    };
    for (const Row& row : rows) {
        if (row.appsUseLightTheme)
            user.setAppsUseLightTheme(REG_DWORD, {static_cast<BYTE>(*row.appsUseLightTheme), 0, 0, 0});
        else
            user.removeAppsUseLightTheme();
        // Message and answers are set anew for each row, so that a result of the row before cannot
        // pass for this one.
        watchedMessage = row.message;
        watchedReceived = false;
        themeApplied = std::nullopt;
        // The window belongs to this thread, so SendMessageW calls followThemeWindow directly and
        // returns after it. Both answers can be read at once without a message loop, and the
        // registry has to be set beforehand.
        SendMessageW(window, row.message, 0, reinterpret_cast<LPARAM>(row.setting));
        expect("FollowThemeChange", std::string(row.name) + ", received", watchedReceived, true);
        expect("FollowThemeChange", row.name, themeApplied, row.expected);
    }
    // A class cannot be unregistered while a window of it exists.
    DestroyWindow(window);
    UnregisterClassW(windowClass.lpszClassName, nullptr);
}

void testDpi()
{
    struct Row {
        UINT dpi;
        WindowRect expected;
    };
    const WindowRect main{10, 10, 1280, 720};
    // Each number is multiplied by dpi / 96 and loses its fraction: at 168, 10 becomes 17.5 and
    // then 17, and 1280 becomes 2240.
    const std::vector<Row> rows{
        {96, {10, 10, 1280, 720}},   {108, {11, 11, 1440, 810}},  {120, {12, 12, 1600, 900}},
        {144, {15, 15, 1920, 1080}}, {168, {17, 17, 2240, 1260}}, {192, {20, 20, 2560, 1440}},
    };
    for (const Row& row : rows)
        expect("ScaleForDpi", std::to_string(row.dpi), ScaleForDpi(main, row.dpi), row.expected);
    // At 120 the exact values are -12.5, 8.75, 1.25 and 3.75. The negative one tells truncation
    // from rounding down, which would give -13.
    expect("ScaleForDpi", "truncated toward zero", ScaleForDpi({-10, 7, 1, 3}, 120), WindowRect{-12, 8, 1, 3});

    expect("EnableNonClientDpiScalingIfOffered", "looked up", EnableNonClientDpiScalingIfOffered(nullptr), true);
}

void testComApartment()
{
    {
        const ComApartment com;
        // Asking for the other kind of apartment fails with RPC_E_CHANGED_MODE while com lives. A
        // failed call does not count, so it needs no CoUninitialize.
        expect("ComApartment", "single-threaded", CoInitializeEx(nullptr, COINIT_MULTITHREADED) == RPC_E_CHANGED_MODE,
               true);
    }
    // S_OK means that the thread was in no apartment. S_FALSE would show that com had left its
    // initialization behind.
    const HRESULT afterwards = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    expect("ComApartment", "left when it ends", afterwards == S_OK, true);

    // A thread already in the other kind of apartment keeps it.
    {
        const ComApartment com;
    }
    // S_FALSE shows that the thread is still in the apartment entered for afterwards. Had the
    // second com released one initialization too many, this would be S_OK.
    expect("ComApartment", "another apartment kept", CoInitializeEx(nullptr, COINIT_MULTITHREADED) == S_FALSE, true);
    // Two calls for the two that succeeded, the one kept in afterwards and the one just above.
    CoUninitialize();
    CoUninitialize();
}

std::wstring versionText(const std::vector<BYTE>& block, const wchar_t* name)
{
    void* text = nullptr;
    UINT length = 0;
    // The block is named by language and code page in hex: 0409 is US English and 04e4 is 1252,
    // the same pair testResources finds in the translation entry.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
    if (!VerQueryValueW(block.data(), path.c_str(), &text, &length) || length == 0)
        return L"(none)";
    // VerQueryValueW points into block, so the text is copied into the returned string.
    return static_cast<const wchar_t*>(text);
}

std::string resourceText(const wchar_t* type, const wchar_t* name)
{
    const HRSRC found = FindResourceW(nullptr, name, type);
    if (!found)
        return {};
    const HGLOBAL loaded = LoadResource(nullptr, found);
    // The size is passed along because resource data may contain zero bytes. The memory belongs to
    // the loaded module and is not freed here.
    return std::string(static_cast<const char*>(LockResource(loaded)), SizeofResource(nullptr, found));
}

void testResources()
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The size is 0 when the file has no version block. The vector is then empty, and the checks
    // that follow pointers into it are skipped.
    std::vector<BYTE> block(GetFileVersionInfoSizeW(self, nullptr));
    const bool read = !block.empty() && GetFileVersionInfoW(self, 0, static_cast<DWORD>(block.size()), block.data());
    expect("version block", "present", read, true);
    if (read) {
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length);
        // Each DWORD holds two parts of the number, the high word first: 0x10001 is 1.1 and 0x1 is
        // 0.1, together 1.1.0.1.
        const std::vector<DWORD> numbers{fixed->dwFileVersionMS, fixed->dwFileVersionLS, fixed->dwProductVersionMS,
                                         fixed->dwProductVersionLS};
        expect("version block", "numeric 1.1.0.1", numbers == std::vector<DWORD>{0x10001, 0x1, 0x10001, 0x1}, true);

        DWORD* translation = nullptr;
        VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length);
        // A length of 4 means exactly one pair, with the language in the low word and the code
        // page in the high word.
        expect("version block", "US English, code page 1252", length == 4 && *translation == MAKELONG(0x409, 1252),
               true);

        const std::vector<std::pair<const wchar_t*, const wchar_t*>> texts{
            {L"FileVersion", L"1.1.0+1"},       {L"ProductVersion", L"1.1.0+1"}, {L"FileDescription", L"Selvane Admin"},
            {L"ProductName", L"Selvane Admin"}, {L"InternalName", L"velmora"},   {L"OriginalFilename", L"velmora.exe"},
        };
        for (const auto& [name, expected] : texts) {
            const std::wstring actual = versionText(block, name);
            expect("version block", WideToUtf8(name), WideToUtf8(actual.c_str()), WideToUtf8(expected));
        }
        for (const wchar_t* name : {L"CompanyName", L"LegalCopyright"})
            expect("version block", WideToUtf8(name) + " present", versionText(block, name) != L"(none)", true);
    }

    // The manifest as the system reads it.
    ACTCTXW request{};
    request.cbSize = sizeof request;
    // The flags tell the system which fields of request are filled in: the manifest is resource 1
    // of this module.
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID | ACTCTX_FLAG_HMODULE_VALID;
    request.hModule = GetModuleHandleW(nullptr);
    request.lpResourceName = MAKEINTRESOURCEW(1);
    request.lpSource = self;
    const HANDLE manifest = CreateActCtxW(&request);
    expect("manifest", "present", manifest != INVALID_HANDLE_VALUE, true);
    if (manifest != INVALID_HANDLE_VALUE) {
        ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION runLevel{};
        QueryActCtxW(0, manifest, nullptr, RunlevelInformationInActivationContext, &runLevel, sizeof runLevel, nullptr);
        expect("manifest", "asInvoker", int(runLevel.RunLevel), int(ACTCTX_RUN_LEVEL_AS_INVOKER));
        expect("manifest", "no UI access", int(runLevel.UiAccess), 0);

        wchar_t awareness[32] = L"";
        QueryActCtxSettingsW(0, manifest, L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness",
                             awareness, std::size(awareness), nullptr);
        expect("manifest", "dpiAwareness", WideToUtf8(awareness), std::string("PerMonitorV2"));

        // SDKs disagree on the element layout, so look for the identifier's bytes.
        char compatibility[256] = {};
        QueryActCtxW(0, manifest, nullptr, CompatibilityInformationInActivationContext, compatibility,
                     sizeof compatibility, nullptr);
        const GUID windows10{0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}};
        // Built with the full size, since the data contains zero bytes that would end a C string
        // early.
        const std::string info(compatibility, sizeof compatibility);
        expect("manifest", "one supported OS", *reinterpret_cast<const DWORD*>(compatibility), DWORD(1));
        expect("manifest", "Windows 10 and 11",
               info.find(std::string(reinterpret_cast<const char*>(&windows10), sizeof windows10)) != std::string::npos,
               true);
        ReleaseActCtx(manifest);
    }

    // Icon group 101: its directory lists the images as (width, bits).
    const std::string group = resourceText(RT_GROUP_ICON, MAKEINTRESOURCEW(101));
    std::vector<std::pair<int, int>> images;
    if (group.size() >= 6) {
        const int count = *reinterpret_cast<const WORD*>(group.data() + 4);
        // The directory has a header of 6 bytes, with the count at offset 4, and then 14 bytes for
        // each image. Entry i must end within the data, so a count that is too high stops the
        // loop: ten images need 146 bytes.
        for (int i = 0; i < count && group.size() >= 6 + 14 * (i + 1u); ++i) {
            const char* entry = group.data() + 6 + 14 * i;
            // The width is a single byte, in which 256 does not fit and is written as 0.
            const int width = static_cast<unsigned char>(entry[0]);
            images.emplace_back(width == 0 ? 256 : width, *reinterpret_cast<const WORD*>(entry + 6));
        }
    }
    // The vectors are compared in order, so the same images listed in another order fail as well.
    const std::vector<std::pair<int, int>> expected{{256, 32}, {48, 4},  {48, 8}, {48, 32}, {32, 4},
                                                    {32, 8},   {32, 32}, {16, 4}, {16, 8},  {16, 32}};
    expect("icon group 101", "ten images", images == expected, true);
    const HICON icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101), IMAGE_ICON, 256, 256, LR_DEFAULTCOLOR));
    expect("icon group 101", "loads at 256", icon != nullptr, true);
}

} // namespace

int wmain()
{
    // The children are this same executable, so their roles are tested before anything else. A
    // child that missed its branch would run the tests and start children in turn.
    if (GetEnvironmentVariableW(kPrintArguments, nullptr, 0) > 0)
        return printArguments();
    if (GetEnvironmentVariableW(kHoldConsole, nullptr, 0) > 0)
        return holdConsole();
    if (GetEnvironmentVariableW(kWriteLines, nullptr, 0) > 0)
        return writeLines();

    testWideToUtf8();
    testCommandLine();
    testConsole();
    testTitleBarDarkMode();
    testThemeChange();
    testDpi();
    testComApartment();
    testResources();
    std::printf("%d passed, %d failed\n", passed, failed);
    // Any failed check makes the exit code 1, which is what a test runner sees.
    return failed == 0 ? 0 : 1;
}
