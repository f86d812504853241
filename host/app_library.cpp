/*
 * Loads the app's shared library from the data folder under the program folder and calls the two
 * entry points it resolves by name. load() must have returned true before either is called, since
 * the pointers are used unchecked; when it returns false, _error holds the reason.
 */
#include "app_library.h"

#include <QDir>
#include <QFileInfo>

AppLibrary::AppLibrary(const QString& programFolder)
    : _library(QDir(programFolder).filePath(QStringLiteral("data/" VELMORA_APP_LIBRARY_FILE)))
{
}

bool AppLibrary::load()
{
    // The loader would try other names too and report the last of them.
    if (!QFileInfo::exists(_library.fileName())) {
        _error = QStringLiteral("the app library is missing: ") + QDir::toNativeSeparators(_library.fileName());
        return false;
    }
    if (!_library.load()) {
        _error = QStringLiteral("cannot load the app library: ") + _library.errorString();
        return false;
    }
    _registerPlugins = reinterpret_cast<RegisterPlugins>(_library.resolve("velmora_register_plugins"));
    _appMain = reinterpret_cast<AppMain>(_library.resolve("velmora_app_main"));
    if (!_registerPlugins || !_appMain) {
        // With both entry points missing, the message names velmora_app_main alone.
        const QLatin1String missing(_appMain ? "velmora_register_plugins" : "velmora_app_main");
        _error = QStringLiteral("the app library %1 has no entry point %2")
                     .arg(QDir::toNativeSeparators(_library.fileName()), missing);
        return false;
    }
    return true;
}

void AppLibrary::registerPlugins() const
{
    _registerPlugins();
}

QWidget* AppLibrary::appMain(const std::vector<std::string>& arguments) const
{
    // The pointers borrow from the caller's strings and hold only while those live unchanged. No
    // null pointer closes the array, so its length is known from the count alone.
    std::vector<const char*> argv;
    argv.reserve(arguments.size());
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    return _appMain(static_cast<int>(argv.size()), argv.data());
}
