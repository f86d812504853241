#pragma once

#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <memory>

// The native half of opening links: it asks the system and hands links over.
class LinkLauncher {
public:
    virtual ~LinkLauncher() = default;
    // Whether the system has an application for the link.
    virtual QCoro::Task<bool> canLaunch(QUrl url) = 0;
    // Hands the link to that application; true once it has been handed over.
    virtual QCoro::Task<bool> launch(QUrl url) = 0;
};

// The system's own launcher (platform.h).
class SystemLinkLauncher : public LinkLauncher {
public:
    QCoro::Task<bool> canLaunch(QUrl url) override;
    QCoro::Task<bool> launch(QUrl url) override;
};

namespace link_launcher {

inline const QString kPluginName = QStringLiteral("link_launcher");

// Registers the native half that every later launch uses; replaces an earlier one.
void registerNative(std::shared_ptr<LinkLauncher> launcher);
std::shared_ptr<LinkLauncher> native();

// Opens a link target: parses it as a URI, asks the system whether it can open it
// and only then hands it over. A "no", a target that is no URI, a missing native
// half and any failure do nothing visible. Never raises.
QCoro::Task<> launch(QString target);
// The same, started without waiting: what a click on a link does.
void startLaunch(const QString& target);

} // namespace link_launcher
