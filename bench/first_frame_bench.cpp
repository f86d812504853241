// Process start to first frame: the console (velmora) against a bare window of the
// same size. Both print their first-frame line (VELMORA_REPORT_FIRST_FRAME=1); the
// time counts from just before the process is started. The two run in turns, the
// order swapped every round, and the medians are compared.
//
//   first_frame_bench [rounds]        (the display or QT_QPA_PLATFORM from the environment)

#include <QCoreApplication>
#include <QProcess>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr double kTarget = 1.3;

struct Frame {
    double ms;
    double cpuMs;
};

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::optional<Frame> firstFrame(const QString& program)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELMORA_REPORT_FIRST_FRAME"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const long long started = monotonicNs();
    process.start(program, {});
    std::optional<Frame> frame;
    while (!frame && process.waitForReadyRead(20000)) {
        while (process.canReadLine()) {
            long long at = 0;
            long long cpu = 0;
            if (std::sscanf(process.readLine().constData(), "first-frame monotonic_ns=%lld cpu_ns=%lld", &at, &cpu) == 2)
                frame = Frame{(at - started) / 1e6, cpu / 1e6};
        }
    }
    process.kill();
    process.waitForFinished();
    return frame;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 31;
    const QString folder = QCoreApplication::applicationDirPath();
    const QString programs[2] = {folder + QStringLiteral("/bare_window"), folder + QStringLiteral("/../velmora")};

    // One start of each first: the system's caches warm up outside the figures.
    for (const QString& program : programs) {
        if (!firstFrame(program)) {
            std::fprintf(stderr, "first_frame: %s gave no first-frame line\n", qPrintable(program));
            return 1;
        }
    }
    std::vector<double> ms[2], cpu[2];
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const int which = (round + turn) % 2;
            const auto frame = firstFrame(programs[which]);
            if (!frame) {
                std::fprintf(stderr, "first_frame: %s gave no first-frame line\n", qPrintable(programs[which]));
                return 1;
            }
            ms[which].push_back(frame->ms);
            cpu[which].push_back(frame->cpuMs);
        }
        std::printf("round %2d: bare %6.1f ms (cpu %5.1f)  console %6.1f ms (cpu %5.1f)\n", round + 1, ms[0].back(),
                    cpu[0].back(), ms[1].back(), cpu[1].back());
    }
    const double bare = median(ms[0]);
    const double console = median(ms[1]);
    std::printf("median of %d interleaved rounds: bare window %.1f ms (cpu %.1f ms), console %.1f ms (cpu %.1f ms)\n",
                rounds, bare, median(cpu[0]), console, median(cpu[1]));
    std::printf("RESULT first_frame ratio=%.2f target=%.2f\n", console / bare, kTarget);
    return 0;
}
