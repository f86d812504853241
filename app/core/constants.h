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
// An opener that has not failed within this long has taken the link: some stay until
// the application they started ends.
inline constexpr std::chrono::milliseconds kLinkHandOverWait{5000};

// What the hub and the download server may send: a reply past a limit is cut off and
// fails with kReplyTooLarge.
// The status line and headers of a reply (the hub's own limit is 16 KiB).
inline constexpr qint64 kReplyHeadMaxBytes = qint64{64} * 1024;
// A health reply body: a handful of small fields.
inline constexpr qint64 kHealthReplyMaxBytes = qint64{16} * 1024;
// Any other hub reply body: a list of 100,000 records is about 20 MiB.
inline constexpr qint64 kHubReplyMaxBytes = qint64{32} * 1024 * 1024;
// The Node.js installer is about 30 MB.
inline constexpr qint64 kNodeInstallerMaxBytes = qint64{128} * 1024 * 1024;
inline const QString kReplyTooLarge = QStringLiteral("Reply too large");

// The longest sign-in token taken from the hub; it goes into every request's header.
inline constexpr qsizetype kTokenMaxLength = 4096;

// A hub request that receives no byte for this long fails with kHubSilent. The
// health check has limits of its own (Timings).
inline constexpr std::chrono::seconds kHubSilenceLimit{30};
inline const QString kHubSilent =
    QStringLiteral("The hub did not answer within %1 seconds").arg(kHubSilenceLimit.count());
// A hub request whose whole reply has not come this long after it was sent fails with
// kHubTooSlow, however it trickles. The health check has limits of its own (Timings).
inline constexpr std::chrono::minutes kHubAnswerLimit{2};
inline const QString kHubTooSlow =
    QStringLiteral("The hub took longer than %1 minutes to answer").arg(kHubAnswerLimit.count());

// A find in a list compares at most this much of each shown text, folded, and of the
// text typed: each keystroke's cost stays bounded whatever the hub sends.
inline constexpr qsizetype kFoldedTextMaxLength = 1024;
inline constexpr qsizetype kFindTextMaxLength = 256;

// A failure text on screen and in the debug console is cut to this many characters.
inline constexpr qsizetype kFailureTextMaxLength = 300;
// Debug lines held for a standard error stream that nobody reads, in bytes; lines
// past it are dropped and counted.
inline constexpr qsizetype kDebugQueueMaxBytes = qsizetype{1024} * 1024;
// The longest debug line, in characters; a longer one is cut.
inline constexpr qsizetype kDebugLineMaxChars = 8192;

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
    // From the request sent to the reply's end: a hub that accepts the connection but
    // never answers, or answers a byte at a time, must not hold the boot.
    ms healthReplyTimeout{3000};
    ms readyHandOverDelay{800};
    // Node.js provisioning
    ms downloadConnectTimeout{30000};
    // A transfer that delivers nothing for this long is abandoned.
    ms downloadStallTimeout{60000};
    // The whole download, however it trickles: 30 MB at 20 KB/s.
    ms downloadDeadline{30 * 60 * 1000};
    ms afterInstallerWait{3000};
    // Every hub request but the health check: no byte for this long fails it.
    ms hubSilenceLimit{constants::kHubSilenceLimit};
    // ...and its whole reply must be in this long after it was sent.
    ms hubAnswerLimit{constants::kHubAnswerLimit};
    // Dashboard
    ms updateCheckDelay{3000};
    ms reconnectDelay{3000};
    // A hub that takes the event connection but never completes the handshake must
    // not stop the reconnecting.
    ms liveHandshakeTimeout{10000};
    // A hub silent on the event connection this long is pinged, and given as long again.
    ms liveQuietLimit{15000};
    ms toastDuration{3000};
    // Update dialog
    ms updateProgressTick{300};
    ms exitDelay{2000};
};
