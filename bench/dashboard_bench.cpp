// The dashboard against its floors, on the stand-in hub seeded at scale (10,000 users
// and files, 1,000 locks, 500 sign-ups). The dashboard is the console's own screen,
// made here directly with a signed-in ApiService, in a 1280×720 window themed as the
// console themes its own. Runs are interleaved, the order swapped every round, and
// medians compared.
//
//   dashboard_bench load [rounds]    _loadData's start to the first frame that shows the
//                                    loaded rows, against the seven GETs sent together
//                                    through one QNetworkAccessManager and parsed
//   dashboard_bench rows [rounds]    that frame with the scaled lists against the same
//                                    lists cut to 100 records, both answered from memory
//                                    by a relay; then the Files tab scrolled page by page
//   dashboard_bench burst            100 live events within one second: the event loop's
//                                    longest stall, the requests answered, resident memory
//   dashboard_bench memory           resident memory on the dashboard against the bare window
//
// The display comes from the environment (QT_QPA_PLATFORM or DISPLAY).

#include "fixtures/loop_watchdog.h"
#include "fixtures/stand_in_hub.h"
#include "frame_watch.h"
#include "measure.h"
#include "node_server.h"
#include "window_program.h"

#include "core/debug_console.h"
#include "features/dashboard/dashboard_screen.h"
#include "services/api_service.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// The stand-in hub seeded at scale; its base URL stays empty when it does not come up.
std::unique_ptr<StandInHub> scaledHub()
{
    QProcessEnvironment seed;
    seed.insert(QStringLiteral("HUB_SEED"), QStringLiteral("scale"));
    auto hub = std::make_unique<StandInHub>(seed);
    hub->start(std::chrono::minutes(2));
    return hub;
}

constexpr int kTimeoutMs = 120000;
constexpr int kLoadRequests = DashboardScreenState::kLoadReplies;

int cannotRun(const char* name, const char* why)
{
    std::fprintf(stderr, "%s: %s\n", name, why);
    return 1;
}

// The console's own timings, with the update check far beyond any run.
Timings benchTimings()
{
    Timings timings;
    timings.updateCheckDelay = std::chrono::hours(1);
    return timings;
}

std::unique_ptr<NodeServer> startRelay(const QString& hubUrl, const QStringList& options)
{
    return std::make_unique<NodeServer>(QStringLiteral(VELMORA_SOURCE_DIR "/bench/hub_relay.mjs"),
                                        QStringList{hubUrl} + options, QProcessEnvironment::systemEnvironment());
}

// A window of the console's size that reports its frames.
struct Stage {
    QWidget window;
    FrameWatch::Listener onFrame;

    Stage()
    {
        window.resize(1280, 720);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        new FrameWatch(window, [this](double end, double paint) {
            if (onFrame)
                onFrame(end, paint);
        });
        window.show();
    }

    // Opens a fresh dashboard and waits for the first frame in which its list shows the
    // loaded rows; the time from the start of _loadData, which the constructor calls
    // (its first request's "[API] GET" line), to that frame; none when it never came.
    std::optional<double> open(ApiService& api, std::unique_ptr<DashboardScreen>& screen)
    {
        screen.reset();
        std::optional<double> start;
        debug_console::setListener([&](const QString& line) {
            if (!start && line.startsWith(QLatin1String("[API] GET")))
                start = measure::nowMs();
        });
        // Made inside the window, as the console's shell makes its screens.
        screen = std::make_unique<DashboardScreen>(api, benchTimings(), &window);
        debug_console::setListener({});
        DashboardScreen* dashboard = screen.get();
        window.layout()->addWidget(dashboard);
        const auto* list = dashboard->findChild<QAbstractItemView*>(QStringLiteral("approvalsList"));
        std::optional<double> shown;
        onFrame = [&](double end, double) {
            if (!shown && !dashboard->state().isLoading && list->isVisible() && list->model()->rowCount() > 0)
                shown = end;
        };
        measure::waitUntil([&] { return shown.has_value(); }, kTimeoutMs);
        onFrame = nullptr;
        if (!start || !shown)
            return std::nullopt;
        return *shown - *start;
    }

    // Waits until no frame has come for `quietMs`.
    void settle(double quietMs)
    {
        double last = measure::nowMs();
        onFrame = [&](double end, double) { last = end; };
        measure::waitUntil([&] { return measure::nowMs() - last >= quietMs; }, kTimeoutMs);
        onFrame = nullptr;
    }
};

// The floor of a load: the same seven GETs sent together through one
// QNetworkAccessManager, each reply parsed as JSON; the time until the last is parsed.
std::optional<double> bareFetch(const QString& baseUrl, const QString& token)
{
    QNetworkAccessManager manager;
    int parsed = 0;
    bool failed = false;
    double end = 0;
    const double start = measure::nowMs();
    for (const dashboard_load::Request& load : dashboard_load::requests) {
        QUrl url(baseUrl + load.path);
        if (load.query) {
            QUrlQuery query;
            query.setQueryItems(*load.query);
            url.setQuery(query);
        }
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        QNetworkReply* reply = manager.get(request);
        QObject::connect(reply, &QNetworkReply::finished, &manager, [&, reply] {
            const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
            failed = failed || reply->error() != QNetworkReply::NoError || !document.isObject();
            if (++parsed == kLoadRequests)
                end = measure::nowMs();
        });
    }
    measure::waitUntil([&] { return parsed == kLoadRequests; }, kTimeoutMs);
    if (parsed < kLoadRequests || failed)
        return std::nullopt;
    return end - start;
}

// Two ways of doing one thing, in turns, the order swapped every round, after one
// warm-up run of each; their medians, none when a run failed.
std::optional<std::pair<double, double>> interleave(const char* name, int rounds, const char* firstName,
                                                    const std::function<std::optional<double>()>& first,
                                                    const char* secondName,
                                                    const std::function<std::optional<double>()>& second)
{
    if (!first() || !second())
        return std::nullopt;
    std::vector<double> times[2];
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const int which = (round + turn) % 2;
            const auto ms = which == 0 ? first() : second();
            if (!ms)
                return std::nullopt;
            times[which].push_back(*ms);
        }
        std::printf("%s round %2d: %s %7.1f ms  %s %7.1f ms\n", name, round + 1, firstName, times[0].back(),
                    secondName, times[1].back());
        std::fflush(stdout);
    }
    return std::pair(measure::median(times[0]), measure::median(times[1]));
}

int benchLoad(int rounds)
{
    const std::unique_ptr<StandInHub> hub = scaledHub();
    ApiService api(hub->baseUrl());
    if (hub->baseUrl().isEmpty() || !StandInHub::signInAdmin(api))
        return cannotRun("dashboard_load", "the scaled hub did not come up or refused the sign-in");
    Stage stage;
    std::unique_ptr<DashboardScreen> screen;
    const auto medians = interleave(
        "dashboard_load", rounds, "bare fetch", [&] { return bareFetch(api.baseUrl(), *api.token); }, "dashboard",
        [&] { return stage.open(api, screen); });
    if (!medians)
        return cannotRun("dashboard_load", "a load failed or never showed its rows");
    const auto [floor, console] = *medians;
    std::printf("median of %d interleaved rounds: bare fetch %.1f ms, dashboard %.1f ms\n", rounds, floor, console);
    std::printf("RESULT dashboard_load ratio=%.2f target=1.25\n", console / floor);
    return 0;
}

// Scrolls the Files tab from top to bottom a page at a time; each step's time from the
// scroll to the end of its frame.
std::vector<double> scrollFiles(Stage& stage, DashboardScreen& screen)
{
    screen.findChild<QTabBar*>()->setCurrentIndex(2);
    auto* list = screen.findChild<QAbstractItemView*>(QStringLiteral("filesList"));
    stage.settle(500);
    QScrollBar* bar = list->verticalScrollBar();
    std::vector<double> steps;
    while (bar->value() < bar->maximum()) {
        std::optional<double> end;
        stage.onFrame = [&](double at, double) { end = at; };
        const double start = measure::nowMs();
        bar->setValue(bar->value() + bar->pageStep());
        if (!measure::waitUntil([&] { return end.has_value(); }, kTimeoutMs))
            break;
        steps.push_back(*end - start);
    }
    stage.onFrame = nullptr;
    return steps;
}

int benchRows(int rounds)
{
    const std::unique_ptr<StandInHub> hub = scaledHub();
    const auto full = startRelay(hub->baseUrl(), {QStringLiteral("--cache")});
    const auto cut = startRelay(hub->baseUrl(), {QStringLiteral("--rows"), QStringLiteral("100")});
    ApiService fullApi(full->baseUrl());
    ApiService cutApi(cut->baseUrl());
    if (hub->baseUrl().isEmpty() || !StandInHub::signInAdmin(fullApi) || !StandInHub::signInAdmin(cutApi))
        return cannotRun("rows_10k_vs_100", "the scaled hub or its relays did not come up");
    Stage stage;
    std::unique_ptr<DashboardScreen> screen;
    const auto medians = interleave(
        "rows_10k_vs_100", rounds, "100 rows", [&] { return stage.open(cutApi, screen); }, "10,000 rows",
        [&] { return stage.open(fullApi, screen); });
    if (!medians)
        return cannotRun("rows_10k_vs_100", "a load failed or never showed its rows");
    const auto [small, large] = *medians;
    std::printf("median of %d interleaved rounds: 100 rows %.1f ms, 10,000 rows %.1f ms\n", rounds, small, large);

    if (!stage.open(fullApi, screen))
        return cannotRun("rows_10k_vs_100", "the dashboard for scrolling never showed its rows");
    const std::vector<double> steps = scrollFiles(stage, *screen);
    if (steps.empty())
        return cannotRun("rows_10k_vs_100", "the Files tab did not scroll");
    std::printf("Files tab, top to bottom in %zu page steps: longest frame %.1f ms, median %.1f ms (target: none over 16 ms)\n",
                steps.size(), measure::maximum(steps), measure::median(steps));
    std::printf("RESULT rows_10k_vs_100 ratio=%.2f target=1.20\n", large / small);
    return 0;
}

struct RelayStats {
    long requests = -1;
    long answered = -1;
    long failed = -1;
};

RelayStats relayStats(NodeServer& relay)
{
    relay.send("stats");
    const QRegularExpressionMatch line =
        relay.waitForLine(QRegularExpression(QStringLiteral(R"(^stats requests=(\d+) answered=(\d+) failed=(\d+))")));
    if (!line.hasMatch())
        return {};
    return {line.captured(1).toLong(), line.captured(2).toLong(), line.captured(3).toLong()};
}

int benchBurst()
{
    constexpr int kEvents = 100;
    constexpr int kRequests = kEvents * kLoadRequests;
    constexpr double kStallTarget = 50;

    const std::unique_ptr<StandInHub> hub = scaledHub();
    // REST goes on to the hub; the relay makes the events (the hub's own changes each
    // rewrite its data file and come at a few dozen a second at this scale).
    const auto relay = startRelay(hub->baseUrl(), {});
    ApiService api(relay->baseUrl());
    if (hub->baseUrl().isEmpty() || !StandInHub::signInAdmin(api))
        return cannotRun("event_burst", "the scaled hub or its relay did not come up");
    Stage stage;
    std::unique_ptr<DashboardScreen> screen;
    if (!stage.open(api, screen))
        return cannotRun("event_burst", "the dashboard never showed its rows");
    stage.settle(1000);

    int consoleRequests = 0;
    debug_console::setListener([&](const QString& line) {
        if (line.startsWith(QLatin1String("[API] GET")))
            ++consoleRequests;
    });
    bool errorShown = false;
    stage.onFrame = [&](double, double) {
        for (const QLabel* label : screen->findChildren<QLabel*>())
            errorShown = errorShown || (label->isVisible() && label->text() == QLatin1String("Error loading data"));
    };
    const RelayStats before = relayStats(*relay);
    const qint64 residentBefore = measure::residentKiB();
    const LoopWatchdog watchdog;
    const double start = measure::nowMs();
    relay->send("burst " + QByteArray::number(kEvents) + " 1000");
    const QRegularExpressionMatch sent = relay->waitForLine(QRegularExpression(QStringLiteral("^burst sent .*")));

    // Until every request of the burst is answered and no load runs; resident memory
    // sampled meanwhile.
    qint64 residentPeak = residentBefore;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, &sampler,
                     [&] { residentPeak = std::max(residentPeak, measure::residentKiB()); });
    sampler.start(50);
    RelayStats after;
    while (measure::nowMs() - start < kTimeoutMs) {
        measure::waitUntil([] { return false; }, 250);
        after = relayStats(*relay);
        if (after.requests - before.requests >= kRequests && after.answered == after.requests &&
            !screen->state().isLoading)
            break;
    }
    sampler.stop();
    const double answeredAt = measure::nowMs() - start;
    stage.onFrame = [&](double, double) {};
    stage.settle(1000);
    const double longest = double(watchdog.longestStall());
    const qint64 residentAfter = measure::residentKiB();
    debug_console::setListener({});

    std::printf("%s; the console sent %d requests (%d expected), the relay answered %ld of %ld (%ld failed), "
                "all within %.0f ms%s\n",
                sent.hasMatch() ? qPrintable(sent.captured(0)) : "burst not sent", consoleRequests, kRequests,
                after.answered - before.answered, after.requests - before.requests, after.failed - before.failed,
                answeredAt, errorShown ? "; \"Error loading data\" was shown" : "");
    std::printf("longest event-loop stall %.1f ms (target 50 ms)\n", longest);
    std::printf("resident memory: %.1f MiB before, %.1f MiB at most, %.1f MiB once the loads ended (%+.1f %%, "
                "target within 5 %%)\n",
                residentBefore / 1024.0, residentPeak / 1024.0, residentAfter / 1024.0,
                100.0 * double(residentAfter - residentBefore) / double(residentBefore));
    if (!sent.hasMatch() || after.requests < 0)
        return cannotRun("event_burst", "the relay did not send the burst or report its requests");
    std::printf("RESULT event_burst ratio=%.2f target=1.00\n", longest / kStallTarget);
    return 0;
}

int benchMemory()
{
    const std::unique_ptr<StandInHub> hub = scaledHub();
    ApiService api(hub->baseUrl());
    if (hub->baseUrl().isEmpty() || !StandInHub::signInAdmin(api))
        return cannotRun("memory_at_rest", "the scaled hub did not come up or refused the sign-in");
    Stage stage;
    stage.settle(1000);
    const qint64 residentBase = measure::residentKiB();
    std::unique_ptr<DashboardScreen> screen;
    if (!stage.open(api, screen))
        return cannotRun("memory_at_rest", "the dashboard never showed its rows");
    stage.settle(2000);
    const qint64 dashboard = measure::residentKiB();

    WindowProgram bare(QCoreApplication::applicationDirPath() + QStringLiteral("/bare_window"));
    if (!bare.waitForFirstFrame())
        return cannotRun("memory_at_rest", "the bare window gave no first frame");
    // Both at rest: two seconds after the first frame.
    measure::waitUntil([] { return false; }, 2000);
    const qint64 bareWindow = measure::residentKiB(bare.pid());

    std::printf("resident memory: dashboard on the scaled hub %.1f MiB (this program with its empty window "
                "before it %.1f MiB), bare window %.1f MiB\n",
                dashboard / 1024.0, residentBase / 1024.0, bareWindow / 1024.0);
    std::printf("RESULT memory_at_rest ratio=%.2f target=none\n", double(dashboard) / double(bareWindow));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // As the console's own start does.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    icons::loadFont();
    AppTheme::apply(application, AppTheme::darkTheme());

    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 25;
    if (which == QLatin1String("load"))
        return benchLoad(rounds);
    if (which == QLatin1String("rows"))
        return benchRows(rounds);
    if (which == QLatin1String("burst"))
        return benchBurst();
    if (which == QLatin1String("memory"))
        return benchMemory();
    std::fprintf(stderr, "usage: dashboard_bench load|rows|burst|memory [rounds]\n");
    return 2;
}
