#include "node_provisioning.h"

#include "boot_state.h"
#include "core/coro.h"
#include "core/debug_console.h"
#include "services/http_reply.h"
#include "services/hub_errors.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <QCoroNetworkReply>
#include <QCoroProcess>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace node_provisioning {

namespace {

constexpr qint64 kSmallestInstaller = 1'000'000;
// The reply holds at most this much of the body before it goes to the file.
constexpr qint64 kReadBufferSize = qint64{256} * 1024;

// The installer as it landed on disk.
struct Downloaded {
    qint64 size;
    QByteArray sha256; // hexadecimal
};

void setStatus(const QPointer<AdminSplashScreenState>& state, const QString& text, double progress)
{
    if (state)
        state->setStatus(text, progress);
}

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / 1048576.0, 'f', 1);
}

void reportInstallError(const QPointer<AdminSplashScreenState>& state, const QString& error)
{
    debug_console::print(QStringLiteral("[BOOT] Node.js install error: ") + error);
    setStatus(state, QStringLiteral("Node.js install error"), -1.0);
}

// Streams the installer into its local path, writing and hashing each piece as it
// arrives. Reports a failed download itself and then gives nothing.
QCoro::Task<std::optional<Downloaded>> download(QPointer<AdminSplashScreenState> state,
                                                platform::NodeInstaller installer, Timings timings)
{
    // The one fixed source is reached directly, never through a proxy of the environment.
    const http_reply::Client client = http_reply::newClient();
    QNetworkRequest request(installer.source);
    request.setTransferTimeout(int(timings.downloadStallTimeout.count()));
    // The stall limit starts again with every byte: this one holds for the whole download.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(timings.downloadDeadline);
    const auto requireTimeLeft = [&deadline] {
        if (!deadline.isActive())
            throw TransportError(QStringLiteral("Download took too long"));
    };

    // Transport failures throw TransportError, file failures std::runtime_error.
    try {
        QNetworkReply* head = client->head(request);
        http_reply::limitConnectTime(*head, timings.downloadConnectTimeout);
        QObject::connect(&deadline, &QTimer::timeout, head, &QNetworkReply::abort);
        co_await qCoro(head).waitForFinished();
        requireTimeLeft();
        http_reply::requireHttpReply(*head);
        const QVariant length = head->header(QNetworkRequest::ContentLengthHeader);
        const qint64 expected = length.isValid() ? length.toLongLong() : -1;

        QNetworkReply* reply = client->get(request);
        http_reply::limitConnectTime(*reply, timings.downloadConnectTimeout);
        QObject::connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
        reply->setReadBufferSize(kReadBufferSize);
        // The head has arrived with the first piece of the body or with the end.
        if (reply->bytesAvailable() == 0 && !reply->isFinished())
            co_await qCoro(reply).waitForReadyRead(-1);
        requireTimeLeft();
        http_reply::requireHttpReply(*reply);
        if (const int status = http_reply::status(*reply); status != 200) {
            debug_console::print(QStringLiteral("[BOOT] Node.js download failed: HTTP %1").arg(status));
            setStatus(state, QStringLiteral("Node.js download failed"), -1.0);
            co_return std::nullopt;
        }

        // Written beside the local path and moved there once whole: a download that
        // does not complete, for whatever reason, leaves nothing behind.
        QSaveFile file(installer.localPath);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error(file.errorString().toStdString());
        QCryptographicHash sha256(QCryptographicHash::Sha256);
        qint64 received = 0;
        for (;;) {
            // An aborted reply is closed and must not be read.
            if (reply->bytesAvailable() > 0) {
                const QByteArray piece = reply->readAll();
                received += piece.size();
                if (received > installer.maxSize)
                    throw TransportError(constants::kReplyTooLarge);
                if (expected > 0 && state)
                    state->setStatus(QStringLiteral("Downloading Node.js (LTS)..."),
                                     std::clamp(double(received) / double(expected), 0.0, 1.0));
                if (file.write(piece) != piece.size())
                    throw std::runtime_error(file.errorString().toStdString());
                sha256.addData(piece);
            }
            // A finished reply holds nothing more than what was just read.
            if (reply->isFinished())
                break;
            // Also wakes on the reply's end and on an error.
            co_await qCoro(reply).waitForReadyRead(-1);
        }
        requireTimeLeft();
        http_reply::requireHttpReply(*reply);
        // A connection reset mid-body may end the reply as if it were whole.
        if (const QVariant whole = reply->header(QNetworkRequest::ContentLengthHeader);
            whole.isValid() && whole.toLongLong() != received)
            throw TransportError(QStringLiteral("Connection closed"));
        if (!file.commit())
            throw std::runtime_error(file.errorString().toStdString());
        co_return Downloaded{QFileInfo(installer.localPath).size(), sha256.result().toHex()};
    } catch (...) {
        debug_console::print(QStringLiteral("[BOOT] Node.js download error: ") + errorText(std::current_exception()));
        setStatus(state, QStringLiteral("Failed to download Node.js"), -1.0);
    }
    co_return std::nullopt;
}

// Runs the installer through the command shell and reports its outcome.
QCoro::Task<> runInstaller(QPointer<AdminSplashScreenState> state, QString program, QStringList arguments)
{
    // The shell itself always starts; a missing installer would only show as the
    // shell's own exit code (127 for sh, 9009 for cmd.exe).
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        reportInstallError(state, program + QStringLiteral(" not found"));
        co_return;
    }
    QProcess process;
    platform::setShellCommand(process, program, arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const bool started = co_await qCoro(process).start();
    if (started)
        co_await qCoro(process).waitForFinished(std::chrono::milliseconds(-1));
    if (!started || process.exitStatus() == QProcess::CrashExit) {
        reportInstallError(state, process.errorString());
        co_return;
    }
    const InstallerOutcome outcome = installerOutcome(process.exitCode());
    debug_console::print(outcome.line);
    setStatus(state, outcome.status, -1.0);
}

} // namespace

QCoro::Task<bool> isNodeInstalled(QString command)
{
    const QStringList lookup = platform::commandLookup(command);
    QProcess process;
    platform::setShellCommand(process, lookup.first(), lookup.mid(1));
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const bool started = co_await qCoro(process).start();
    if (!started)
        co_return false;
    co_await qCoro(process).waitForFinished(std::chrono::milliseconds(-1));
    co_return (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0);
}

InstallerOutcome installerOutcome(int exitCode)
{
    // 3010: installed, and a restart is needed to finish.
    if (exitCode == 0 || exitCode == 3010)
        return {QStringLiteral("[BOOT] Node.js installed (exit=%1)").arg(exitCode),
                QStringLiteral("Node.js installed ✓")};
    return {QStringLiteral("[BOOT] Node.js installer exit=%1").arg(exitCode),
            QStringLiteral("Node.js install failed (error %1)").arg(exitCode)};
}

QCoro::Task<> installNodeJs(QPointer<AdminSplashScreenState> state, platform::NodeInstaller installer, Timings timings)
{
    // Nothing to download where the system has no silent installer.
    if (!installer.unavailable.isEmpty()) {
        reportInstallError(state, installer.unavailable);
        co_await coro::sleepAtLeast(timings.afterInstallerWait);
        co_return;
    }

    setStatus(state, QStringLiteral("Downloading Node.js (LTS)..."), 0.0);
    const std::optional<Downloaded> downloaded = co_await download(state, installer, timings);
    if (!downloaded)
        co_return;
    if (downloaded->size < kSmallestInstaller) {
        debug_console::print(QStringLiteral("[BOOT] Node.js installer too small: %1 bytes").arg(downloaded->size));
        setStatus(state, QStringLiteral("Download incomplete (%1 MB)").arg(megabytes(downloaded->size)), -1.0);
        co_return;
    }
    // Only the official file is run; anything else is removed unrun.
    if (downloaded->sha256.compare(installer.sha256, Qt::CaseInsensitive) != 0) {
        debug_console::print(QStringLiteral("[BOOT] Node.js installer checksum mismatch"));
        setStatus(state, QStringLiteral("Node.js download failed"), -1.0);
        QFile::remove(installer.localPath);
        co_return;
    }

    debug_console::print(QStringLiteral("[BOOT] Downloaded %1 MB").arg(megabytes(downloaded->size)));
    setStatus(state, QStringLiteral("Installing Node.js..."), -1.0);
    co_await runInstaller(state, installer.program, installer.arguments);
    QFile::remove(installer.localPath);
    co_await coro::sleepAtLeast(timings.afterInstallerWait);
}

QCoro::Task<bool> ensureNode(QPointer<AdminSplashScreenState> state, QString command, platform::NodeInstaller installer,
                             Timings timings)
{
    // g++ 12 mishandles co_await inside a condition: each result is a plain statement.
    const bool present = co_await isNodeInstalled(command);
    if (present)
        co_return true;
    debug_console::print(QStringLiteral("[BOOT] Node.js not found — installing..."));
    co_await installNodeJs(state, std::move(installer), timings);
    const bool installed = co_await isNodeInstalled(command);
    if (installed)
        co_return true;
    debug_console::print(QStringLiteral("[BOOT] Node.js still not available after install"));
    if (state)
        state->setStatus(QStringLiteral("Node.js install required"));
    co_return false;
}

} // namespace node_provisioning
