#pragma once

#include <QPoint>
#include <QSize>

#include <memory>
#include <string>
#include <vector>

class QWidget;

// What the program does its own way on each system, one .cpp per system, chosen in
// CMake: platform_host_win.cpp, platform_host_linux.cpp.
class PlatformHost {
public:
    // Runs first, before the application object takes its options out of argv.
    PlatformHost(int argc, char* argv[]);
    ~PlatformHost();
    PlatformHost(const PlatformHost&) = delete;
    PlatformHost& operator=(const PlatformHost&) = delete;

    // The command-line arguments without the program path, each in UTF-8, in order.
    const std::vector<std::string>& arguments() const { return _arguments; }

    // Once the application object exists, before any window is created.
    void prepareWindows();
    // Before the first text is drawn: the system's fonts are ready to be asked for.
    void waitForFonts();
    // Once the main window's native window exists and before it is shown; origin and
    // size are those given to it, in logical pixels.
    void placeMainWindow(QWidget& window, QPoint origin, QSize size);

private:
    struct Native;
    std::vector<std::string> _arguments;
    std::unique_ptr<Native> _native;
};
