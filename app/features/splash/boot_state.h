#pragma once

#include "core/constants.h"
#include "core/screen_state.h"
#include "platform/platform.h"

#include <QString>

#include <optional>

// What the boot may vary: the real values by default; tests hand in their own.
struct BootConfig {
    Timings timings;
    // The Node.js command: tested for presence and given the hub's entry script.
    QString nodeCommand = QStringLiteral("node");
    platform::NodeInstaller installer = platform::nodeInstaller();
    // Where the hub's entry script is looked for first; empty means the current directory.
    QString executablePath = platform::executablePath();
};

class AdminSplashScreenState : public ScreenState {
    Q_OBJECT
public:
    using ScreenState::ScreenState;

    // Sets the status line and, when given, the download progress.
    void setStatus(const QString& text, std::optional<double> progress = std::nullopt);

    QString statusText = QStringLiteral("Starting system...");
    // Set once by the health poll; never reset.
    bool serverReady = false;
    // Switches the view to its failure look; reset by "Try Again" only.
    bool bootFailed = false;
    // Under the status line of a failed boot: why, in the hub's words; may be empty.
    QString failureDetail;
    // Fraction of the Node.js installer received; below 0 no determinate progress is shown.
    double downloadProgress = -1.0;
};
