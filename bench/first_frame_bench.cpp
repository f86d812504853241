// Process start to first frame: the console (velmora) against a bare window of the
// same size. Both print their first-frame line (VELMORA_REPORT_FIRST_FRAME=1); the
// time counts from just before the process is started. The two run in turns, the
// order swapped every round, and the medians are compared.
//
//   first_frame_bench [rounds]        (the display or QT_QPA_PLATFORM from the environment)

#include "measure.h"
#include "window_program.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr double kTarget = 1.1;

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 31;
    const QString folder = QCoreApplication::applicationDirPath();
    const QString programs[2] = {folder + QStringLiteral("/bare_window"), folder + QStringLiteral("/../velmora")};

    // One start of each first: the system's caches warm up outside the figures.
    for (const QString& program : programs) {
        if (!WindowProgram(program).waitForFirstFrame()) {
            std::fprintf(stderr, "first_frame: %s gave no first-frame line\n", qPrintable(program));
            return 1;
        }
    }
    std::vector<double> ms[2], cpu[2];
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const int which = (round + turn) % 2;
            const auto frame = WindowProgram(programs[which]).waitForFirstFrame();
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
    const double bare = measure::median(ms[0]);
    const double console = measure::median(ms[1]);
    std::printf("median of %d interleaved rounds: bare window %.1f ms (cpu %.1f ms), console %.1f ms (cpu %.1f ms)\n",
                rounds, bare, measure::median(cpu[0]), console, measure::median(cpu[1]));
    std::printf("RESULT first_frame ratio=%.2f target=%.2f\n", console / bare, kTarget);
    return 0;
}
