// Memory and time of the Node.js installer download: serves a 30 MB file on a
// loopback port, runs installNodeJs with a stand-in installer that exits 0, and
// prints how much the process's peak resident memory (VmHWM) grew and how long the
// run took. A warm-up run first brings up the network stack, whose own memory is
// not the download's, and the peak is reset before the measured run.
//
//   build/bench/node_download_bench

#include "fixtures/download_server.h"

#include "features/splash/node_provisioning.h"
#include "features/splash/splash_screen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Lowers the peak resident memory to the present one (Linux 4.0 and later), so that
// the next reading is the peak of what follows.
void resetPeakResident()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

// The process's peak resident memory in KiB, from /proc/self/status.
qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Downloads and "installs" a served file of `size` bytes whose SHA-256 is `digest`;
// true when it ended installed.
bool run(const QTemporaryDir& dir, qint64 size, QByteArray digest)
{
    DownloadServer::Reply reply;
    reply.bodySize = size;
    reply.announcedLength = size;
    DownloadServer server(reply);

    platform::NodeInstaller installer;
    installer.source = server.url();
    installer.localPath = dir.filePath(QStringLiteral("node_install.msi"));
    installer.sha256 = digest;
    installer.program = dir.filePath(QStringLiteral("installer.sh"));
    installer.arguments = {QStringLiteral("/i"), installer.localPath, QStringLiteral("/quiet"),
                           QStringLiteral("/norestart")};
    Timings timings;
    timings.afterInstallerWait = std::chrono::milliseconds(0);

    AdminSplashScreenState state;
    QCoro::waitFor(node_provisioning::installNodeJs(&state, installer, timings));
    return state.statusText == QStringLiteral("Node.js installed ✓");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QFile script(dir.filePath(QStringLiteral("installer.sh")));
    if (!dir.isValid() || !script.open(QIODevice::WriteOnly))
        return 1;
    script.write("#!/bin/sh\nexit 0\n");
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    script.close();

    if (!run(dir, 1'000'000, DownloadServer::sha256Hex(1'000'000)))
        return 1;

    constexpr qint64 kSize = 30 * 1048576;
    const QByteArray digest = DownloadServer::sha256Hex(kSize);
    resetPeakResident();
    const qint64 before = peakResidentKiB();
    QElapsedTimer clock;
    clock.start();
    const bool installed = run(dir, kSize, digest);
    const qint64 elapsed = clock.elapsed();
    const qint64 after = peakResidentKiB();
    if (!installed)
        return 1;

    std::printf("node_download_bench: %lld MiB in %lld ms (%.0f MiB/s), peak RSS %lld -> %lld KiB (+%lld KiB)\n",
                kSize / 1048576, elapsed, double(kSize) / 1048576.0 / (double(elapsed) / 1000.0), before, after,
                after - before);
    return 0;
}
