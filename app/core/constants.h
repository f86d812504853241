#pragma once

#include <QString>

#include <chrono>

// Fixed values of the console. Settings that an installation may change live in
// data/settings.json instead (see Settings).
namespace constants {

using namespace std::chrono_literals;

inline const QString kAppTitle = QStringLiteral("Drive Selvane Admin");
inline constexpr const char* kHubHost = "127.0.0.1";
inline constexpr int kHubPort = 8080;
// Plain HTTP to the loopback hub, no path and no trailing slash.
inline const QString kHubBaseUrl = QStringLiteral("http://127.0.0.1:8080");

inline const QString kNodeVersion = QStringLiteral("22.14.0");
// The official Windows installer of that version and its published SHA-256.
inline const QString kNodeInstallerUrl = QStringLiteral("https://nodejs.org/dist/v22.14.0/node-v22.14.0-x64.msi");
inline constexpr const char* kNodeInstallerSha256 = "2c0cc97ec64c1e4111362e1e32e0547fd870e4d9c79ec844c117da583f21b386";

// How long the system may take to tell whether it can open a link.
inline constexpr std::chrono::milliseconds kLinkQueryTimeout{5000};

} // namespace constants

// Every wait and time limit of the console. Components take a Timings value; the
// default is the real one, and tests may hand in a faster one.
struct Timings {
    using ms = std::chrono::milliseconds;

    // Boot
    ms bootStartDelay{1500};
    int healthAttempts = 20;
    ms healthRetryDelay{1000};
    ms healthConnectTimeout{2000};
    // A hub that accepts the connection but never answers must not hold the boot.
    ms healthReplyTimeout{3000};
    ms readyHandOverDelay{800};
    // Node.js provisioning
    ms downloadConnectTimeout{30000};
    // A transfer that delivers nothing for this long is abandoned.
    ms downloadStallTimeout{60000};
    ms afterInstallerWait{3000};
    // Dashboard
    ms updateCheckDelay{3000};
    ms reconnectDelay{3000};
    // A hub that takes the event connection but never completes the handshake must
    // not stop the reconnecting.
    ms liveHandshakeTimeout{10000};
    ms toastDuration{3000};
    // Update dialog
    ms updateProgressTick{300};
    ms exitDelay{2000};
};
