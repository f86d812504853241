#pragma once

#include <QLibrary>
#include <QString>

#include <string>
#include <vector>

class QWidget;

// The app library in data/ beside the executable and its two entry points.
class AppLibrary {
public:
    explicit AppLibrary(const QString& programFolder);

    // False when the library cannot be loaded or lacks an entry point; error() then
    // says which library and what is missing.
    bool load();
    const QString& error() const { return _error; }

    // The native half of the plug-ins goes first, then the app builds its root.
    void registerPlugins() const;
    QWidget* appMain(const std::vector<std::string>& arguments) const;

private:
    using RegisterPlugins = void (*)();
    using AppMain = QWidget* (*)(int, const char* const*);

    QLibrary _library;
    RegisterPlugins _registerPlugins = nullptr;
    AppMain _appMain = nullptr;
    QString _error;
};
