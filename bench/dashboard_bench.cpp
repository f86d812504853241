// The dashboard against its floors, on the stand-in hub seeded at scale (10,000 users
// and files, 1,000 locks, 500 sign-ups). The dashboard is the console's own screen,
// made here directly with a signed-in ApiService, in a 1280×720 window themed as the
// console themes its own. Runs are interleaved, the order swapped every round, and
// medians compared.
//
//   dashboard_bench load [rounds]    from the sign-in's success (the dashboard, made behind
//                                    the sign-in screen as the console's shell makes it, is
//                                    started and shown) to the first frame that shows the
//                                    loaded rows, against the seven GETs sent together
//                                    through one QNetworkAccessManager and parsed
//   dashboard_bench load100 [rounds] the same with every list cut to 100 records, both
//                                    sides answered from memory by a relay
//   dashboard_bench stall [rounds]   the event loop's longest stall during a load, at 10,000
//                                    rows and with the lists grown to 100,000 and 190,000
//   dashboard_bench scroll           the Files tab scrolled page by page: each frame
//   dashboard_bench burst            100 live events within one second: the event loop's
//                                    longest stall, the requests answered, resident memory
//   dashboard_bench flood            the same with 20,000 events within two seconds, and
//                                    one more event after it
//   dashboard_bench floodLarge       200 events within two seconds while every list holds
//                                    190,000 records and differs on every load: the stall
//                                    and the peak resident memory, against 1 GiB
//   dashboard_bench memory           resident memory of the dashboard, in a process of its
//                                    own, against the bare window in its own
//   dashboard_bench parse [rounds]   the two largest replies (users, files) read into the
//                                    console's rows against QJsonDocument alone
//   dashboard_bench show             that process: signs in to HUB_URL (from the
//                                    environment), opens the dashboard, prints "rows shown"
//   dashboard_bench bulk [rounds]    1,000 sign-ups approved in one run, from the press of
//                                    "Approve 1000" to its notice, against the same POSTs
//                                    sent by a bare client four at a time; each run on a
//                                    fresh scaled hub; and the event loop's longest stall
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
#include "services/hub_rows.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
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

// The requests of one load of the dashboard.
int loadRequests()
{
    return int(dashboard_load::requests().size());
}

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

    // Where the time of each open went, from the sign-in's success: the dashboard
    // started (its requests sent) and put in the window, its first frame (the
    // placeholder, laid out and painted), its refresh after the load done, the frame
    // with the rows.
    struct Phases {
        double started;
        double placeholder;
        double refreshed;
        double shown;
        // The event loop's longest stall from the start to the frame with the rows.
        double longestStall;
    };
    std::vector<Phases> phases;

    // Opens a fresh dashboard and waits for the first frame in which its list shows the
    // loaded rows; the time from the sign-in's success, where the console's shell starts
    // and shows the dashboard, to that frame; none when it never came.
    std::optional<double> open(ApiService& api, std::unique_ptr<DashboardScreen>& screen)
    {
        screen.reset();
        // Made and styled inside the window before the sign-in ends, as the console's
        // shell makes it behind the sign-in screen.
        screen = std::make_unique<DashboardScreen>(api, benchTimings(), &window, DashboardScreen::Start::Later);
        settle(100);
        const LoopWatchdog watchdog;
        const double start = measure::nowMs();
        DashboardScreen* dashboard = screen.get();
        dashboard->start();
        window.layout()->addWidget(dashboard);
        const double started = measure::nowMs();
        // After the dashboard's own refresh, which it connected first.
        std::optional<double> refreshed;
        const QMetaObject::Connection watch =
            QObject::connect(&dashboard->state(), &ScreenState::changed, dashboard, [&, dashboard] {
                if (!refreshed && !dashboard->state().isLoading)
                    refreshed = measure::nowMs();
            });
        const auto* list = dashboard->findChild<QAbstractItemView*>(QStringLiteral("approvalsList"));
        std::optional<double> placeholder;
        std::optional<double> shown;
        onFrame = [&](double end, double) {
            if (!placeholder)
                placeholder = end;
            if (!shown && !dashboard->state().isLoading && list->isVisible() && list->model()->rowCount() > 0)
                shown = end;
        };
        measure::waitUntil([&] { return shown.has_value(); }, kTimeoutMs);
        onFrame = nullptr;
        QObject::disconnect(watch);
        if (!shown || !refreshed || !placeholder)
            return std::nullopt;
        // A placeholder frame after the refresh counts as none.
        const double painted = std::min(*placeholder, *refreshed);
        phases.push_back({started - start, painted - started, *refreshed - painted, *shown - *refreshed,
                          double(watchdog.longestStall())});
        return *shown - start;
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
    for (const dashboard_load::Request& load : dashboard_load::requests()) {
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
            if (++parsed == loadRequests())
                end = measure::nowMs();
        });
    }
    measure::waitUntil([&] { return parsed == loadRequests(); }, kTimeoutMs);
    if (parsed < loadRequests() || failed)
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
        std::printf("%s round %2d: %s %7.1f ms  %s %7.1f ms\n", name, round + 1, firstName, times[0].back(), secondName,
                    times[1].back());
        std::fflush(stdout);
    }
    return std::pair(measure::median(times[0]), measure::median(times[1]));
}

// The dashboard's load against the bare client's, both from `baseUrl`. Each dashboard
// has a service of its own, fresh from the sign-in as the console's is, which has
// parsed no reply before.
int compareLoads(const char* name, const QString& baseUrl, int rounds, double target)
{
    ApiService signIn(baseUrl);
    if (baseUrl.isEmpty() || !StandInHub::signInAdmin(signIn))
        return cannotRun(name, "the scaled hub or its relay did not come up, or refused the sign-in");
    Stage stage;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<DashboardScreen> screen;
    const auto medians = interleave(
        name, rounds, "bare fetch", [&] { return bareFetch(baseUrl, *signIn.token()); }, "dashboard",
        [&] {
            screen.reset();
            api = std::make_unique<ApiService>(baseUrl);
            api->setToken(*signIn.token());
            return stage.open(*api, screen);
        });
    if (!medians)
        return cannotRun(name, "a load failed or never showed its rows");
    const auto [floor, console] = *medians;
    std::printf("median of %d interleaved rounds: bare fetch %.1f ms, dashboard %.1f ms\n", rounds, floor, console);
    const auto phase = [&](double Stage::Phases::*part) {
        std::vector<double> values;
        for (const Stage::Phases& each : stage.phases)
            values.push_back(each.*part);
        return measure::median(values);
    };
    std::printf("the dashboard's medians: started, its requests sent, %.1f ms; placeholder laid out and painted "
                "%.1f ms more; replies in, applied and refreshed %.1f ms more; frame with the rows %.1f ms more\n",
                phase(&Stage::Phases::started), phase(&Stage::Phases::placeholder), phase(&Stage::Phases::refreshed),
                phase(&Stage::Phases::shown));
    std::printf("RESULT %s ratio=%.2f target=%.2f\n", name, console / floor, target);
    return 0;
}

int benchLoad(int rounds)
{
    const std::unique_ptr<StandInHub> hub = scaledHub();
    return compareLoads("dashboard_load", hub->baseUrl(), rounds, 1.1);
}

int benchLoad100(int rounds)
{
    const std::unique_ptr<StandInHub> hub = scaledHub();
    if (hub->baseUrl().isEmpty())
        return cannotRun("dashboard_load_100", "the scaled hub did not come up");
    const auto cut = startRelay(hub->baseUrl(), {QStringLiteral("--rows"), QStringLiteral("100")});
    return compareLoads("dashboard_load_100", cut->baseUrl(), rounds, 2.5);
}

// The event loop's longest stall while the dashboard loads and shows its rows, at
// 10,000 rows (the hub's own) and with the lists grown by the relay to 100,000 and to
// 190,000, the most the reply cap lets through (the files reply is then about 30 MiB).
int benchLoadStall(int rounds)
{
    constexpr double kTarget = 16; // ms
    const std::unique_ptr<StandInHub> hub = scaledHub();
    if (hub->baseUrl().isEmpty())
        return cannotRun("load_stall", "the scaled hub did not come up");
    double longest = 0;
    for (const int rows : {10000, 100000, 190000}) {
        std::unique_ptr<NodeServer> relay;
        if (rows > 10000)
            relay = startRelay(hub->baseUrl(), {QStringLiteral("--fill"), QString::number(rows)});
        const QString baseUrl = relay ? relay->baseUrl() : hub->baseUrl();
        ApiService signIn(baseUrl);
        if (baseUrl.isEmpty() || !StandInHub::signInAdmin(signIn))
            return cannotRun("load_stall", "the hub or its relay did not come up, or refused the sign-in");
        Stage stage;
        std::unique_ptr<ApiService> api;
        std::unique_ptr<DashboardScreen> screen;
        for (int round = 0; round < rounds; ++round) {
            screen.reset();
            api = std::make_unique<ApiService>(baseUrl);
            api->setToken(*signIn.token());
            if (!stage.open(*api, screen))
                return cannotRun("load_stall", "a load failed or never showed its rows");
        }
        std::vector<double> stalls;
        for (const Stage::Phases& each : stage.phases)
            stalls.push_back(each.longestStall);
        const double median = measure::median(stalls);
        std::printf("%d rows: longest stall, median of %d loads, %.1f ms (longest %.1f ms)\n", rows, rounds, median,
                    measure::maximum(stalls));
        std::fflush(stdout);
        longest = std::max(longest, median);
    }
    std::printf("RESULT load_stall ratio=%.2f target=1.00\n", longest / kTarget);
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

int benchScroll()
{
    constexpr double kFrameMs = 16;
    const std::unique_ptr<StandInHub> hub = scaledHub();
    ApiService api(hub->baseUrl());
    if (hub->baseUrl().isEmpty() || !StandInHub::signInAdmin(api))
        return cannotRun("scroll", "the scaled hub did not come up or refused the sign-in");
    Stage stage;
    std::unique_ptr<DashboardScreen> screen;
    if (!stage.open(api, screen))
        return cannotRun("scroll", "the dashboard never showed its rows");
    const std::vector<double> steps = scrollFiles(stage, *screen);
    if (steps.empty())
        return cannotRun("scroll", "the Files tab did not scroll");
    const double slow = measure::percentile(steps, 99);
    std::printf("Files tab, top to bottom in %zu page steps: 99th percentile %.1f ms (target %.0f ms), median "
                "%.1f ms, longest %.1f ms\n",
                steps.size(), slow, kFrameMs, measure::median(steps), measure::maximum(steps));
    std::printf("RESULT scroll ratio=%.2f target=1.00\n", slow / kFrameMs);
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

// `events` live events spread over `spreadMs`. A burst is held to its stall and to its
// memory against before; a flood, past the loads the console runs at once, to its stall
// and to its peak memory, and must still be answered after.
struct Burst {
    const char* name;
    int events;
    int spreadMs;
    double stallTarget;
    // A flood's memory is its peak against floodMemoryMiB; a burst's, what stays after it.
    bool flood;
    double floodMemoryMiB = 512;
    // How the relay answers the console's requests; empty: from the hub.
    QStringList relayOptions = {};
};

int benchBurst(const Burst& burst)
{
    const char* name = burst.name;
    const int kEvents = burst.events;
    const int kRequests = kEvents * loadRequests();
    const double kStallTarget = burst.stallTarget;
    constexpr double kMemoryTarget = 1.1;
    const double kFloodMemoryMiB = burst.floodMemoryMiB;

    const std::unique_ptr<StandInHub> hub = scaledHub();
    // REST goes on to the hub; the relay makes the events (the hub's own changes each
    // rewrite its data file and come at a few dozen a second at this scale).
    const auto relay = startRelay(hub->baseUrl(), burst.relayOptions);
    ApiService api(relay->baseUrl());
    if (hub->baseUrl().isEmpty() || !StandInHub::signInAdmin(api))
        return cannotRun(name, "the scaled hub or its relay did not come up");
    Stage stage;
    std::unique_ptr<DashboardScreen> screen;
    if (!stage.open(api, screen))
        return cannotRun(name, "the dashboard never showed its rows");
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
    relay->send("burst " + QByteArray::number(kEvents) + " " + QByteArray::number(burst.spreadMs));
    const QRegularExpressionMatch sent = relay->waitForLine(QRegularExpression(QStringLiteral("^burst sent .*")));

    // Until every request the console sent has been answered and no load has run for
    // two polls in a row; resident memory sampled meanwhile.
    qint64 residentPeak = residentBefore;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, &sampler,
                     [&] { residentPeak = std::max(residentPeak, measure::residentKiB()); });
    sampler.start(50);
    RelayStats after;
    int quietPolls = 0;
    while (quietPolls < 2 && measure::nowMs() - start < kTimeoutMs) {
        measure::waitUntil([] { return false; }, 250);
        after = relayStats(*relay);
        const bool quiet = consoleRequests > 0 && after.requests - before.requests == consoleRequests
                           && after.answered == after.requests && !screen->state().isLoading;
        quietPolls = quiet ? quietPolls + 1 : 0;
    }
    sampler.stop();
    const double answeredAt = measure::nowMs() - start;
    // Memory is read two seconds after the last reply, with frames still watched for errors.
    measure::waitUntil([] { return false; }, 2000);
    const double longest = double(watchdog.longestStall());
    const qint64 residentAfter = measure::residentKiB();
    // One more event afterwards must still bring a load.
    const int requestsBeforeLast = consoleRequests;
    relay->send("burst 1 0");
    const bool answersAfter = measure::waitUntil([&] { return consoleRequests > requestsBeforeLast; }, 10000);
    stage.onFrame = nullptr;
    debug_console::setListener({});

    std::printf("%s; the console sent %d requests (at most %d), the relay answered %ld of %ld (%ld failed), "
                "all within %.0f ms%s\n",
                sent.hasMatch() ? qPrintable(sent.captured(0)) : "burst not sent", consoleRequests, kRequests,
                after.answered - before.answered, after.requests - before.requests, after.failed - before.failed,
                answeredAt, errorShown ? "; \"Error loading data\" was shown" : "");
    std::printf("longest event-loop stall %.1f ms (target %.0f ms)\n", longest, kStallTarget);
    std::printf("resident memory: %.1f MiB before, %.1f MiB at most, %.1f MiB two seconds after the last reply "
                "(%+.1f %%, target within %.0f %%)\n",
                residentBefore / 1024.0, residentPeak / 1024.0, residentAfter / 1024.0,
                100.0 * double(residentAfter - residentBefore) / double(residentBefore), 100 * (kMemoryTarget - 1));
    std::printf("one event after it %s\n", answersAfter ? "brought a load" : "brought no load within 10 s");
    if (!sent.hasMatch() || after.requests < 0)
        return cannotRun(name, "the relay did not send the burst or report its requests");
    std::printf("RESULT %s ratio=%.2f target=1.00\n", name, longest / kStallTarget);
    if (burst.flood)
        std::printf("RESULT %s_memory ratio=%.2f target=1.00\n", name, residentPeak / 1024.0 / kFloodMemoryMiB);
    else
        std::printf("RESULT %s_memory ratio=%.2f target=%.2f\n", name, double(residentAfter) / double(residentBefore),
                    kMemoryTarget);
    return 0;
}

// One GET's reply body; empty when it failed.
QByteArray fetchBody(const QString& baseUrl, const QString& token, const char* path)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(baseUrl + QLatin1String(path)));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply* reply = manager.get(request);
    measure::waitUntil([&] { return reply->isFinished(); }, kTimeoutMs);
    return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
}

// Each way of parsing a reply, timed in turns over the rounds; the median of each.
std::vector<double> timeParses(const QByteArray& body, int rounds,
                               const std::vector<std::function<bool(const QByteArray&)>>& parsers)
{
    std::vector<std::vector<double>> times(parsers.size());
    for (int round = 0; round < rounds; ++round) {
        for (size_t turn = 0; turn < parsers.size(); ++turn) {
            const size_t which = (size_t(round) + turn) % parsers.size();
            const double start = measure::nowMs();
            if (!parsers[which](body))
                return {};
            times[which].push_back(measure::nowMs() - start);
        }
    }
    std::vector<double> medians;
    for (const auto& each : times)
        medians.push_back(measure::median(each));
    return medians;
}

int benchParse(int rounds)
{
    const std::unique_ptr<StandInHub> hub = scaledHub();
    ApiService api(hub->baseUrl());
    if (hub->baseUrl().isEmpty() || !StandInHub::signInAdmin(api))
        return cannotRun("parse_reply", "the scaled hub did not come up or refused the sign-in");
    const std::vector<const char*> names{"QJsonDocument", "console"};
    double floor = 0;
    double consoleMs = 0;
    // Each reply as the console reads it: into the rows of its kind.
    const auto users = [](const QByteArray& body) {
        return !hub_rows::read<hub_rows::User>(body, QLatin1StringView("users")).list.isEmpty();
    };
    const auto files = [](const QByteArray& body) {
        return !hub_rows::read<hub_rows::File>(body, QLatin1StringView("files")).list.isEmpty();
    };
    const auto qtReader = [](const QByteArray& body) { return QJsonDocument::fromJson(body).isObject(); };
    const std::pair<const char*, std::function<bool(const QByteArray&)>> replies[] = {{"/api/admin/users", users},
                                                                                      {"/api/admin/files/all", files}};
    for (const auto& [path, console] : replies) {
        const QByteArray body = fetchBody(api.baseUrl(), *api.token(), path);
        const std::vector<double> medians = timeParses(body, rounds, {qtReader, console});
        if (medians.empty())
            return cannotRun("parse_reply", "a reply did not parse");
        std::printf("%s, %.2f MB, median of %d rounds:", path, double(body.size()) / 1e6, rounds);
        for (size_t which = 0; which < medians.size(); ++which)
            std::printf("%s %s %.2f ms", which ? "," : "", names[which], medians[which]);
        std::printf("\n");
        floor += medians[0];
        consoleMs += medians[1];
    }
    std::printf("RESULT parse_reply ratio=%.2f target=0.30\n", consoleMs / floor);
    return 0;
}

// The dashboard alone in this program, as the console shows it in its own: signs in to
// the hub at HUB_URL, opens the dashboard, prints its resident memory with the empty
// window before it, and stays until it is ended.
int showDashboard()
{
    ApiService api(qEnvironmentVariable("HUB_URL"));
    if (!StandInHub::signInAdmin(api))
        return cannotRun("show", "the sign-in failed");
    Stage stage;
    stage.settle(1000);
    const qint64 emptyWindow = measure::residentKiB();
    std::unique_ptr<DashboardScreen> screen;
    if (!stage.open(api, screen))
        return cannotRun("show", "the dashboard never showed its rows");
    std::printf("rows shown; empty window before them %lld KiB\n", static_cast<long long>(emptyWindow));
    std::fflush(stdout);
    return QApplication::exec();
}

int benchMemory()
{
    constexpr double kTarget = 1.8;
    const std::unique_ptr<StandInHub> hub = scaledHub();
    if (hub->baseUrl().isEmpty())
        return cannotRun("memory_at_rest", "the scaled hub did not come up");

    QProcess dashboard;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HUB_URL"), hub->baseUrl());
    dashboard.setProcessEnvironment(environment);
    dashboard.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    dashboard.start(QCoreApplication::applicationFilePath(), {QStringLiteral("show")});
    long long emptyWindow = -1;
    const QDeadlineTimer deadline(kTimeoutMs);
    while (emptyWindow < 0 && !deadline.hasExpired() && dashboard.waitForReadyRead(int(deadline.remainingTime())))
        while (dashboard.canReadLine())
            std::sscanf(dashboard.readLine().constData(), "rows shown; empty window before them %lld", &emptyWindow);
    if (emptyWindow < 0)
        return cannotRun("memory_at_rest", "the dashboard's process never showed its rows");

    WindowProgram bare(QCoreApplication::applicationDirPath() + QStringLiteral("/bare_window"));
    if (!bare.waitForFirstFrame())
        return cannotRun("memory_at_rest", "the bare window gave no first frame");
    // Both at rest: two seconds after their first frames.
    measure::waitUntil([] { return false; }, 2000);
    const qint64 console = measure::residentKiB(dashboard.processId());
    const qint64 bareWindow = measure::residentKiB(bare.pid());
    dashboard.kill();
    dashboard.waitForFinished();

    std::printf("resident memory, each in a process of its own: dashboard on the scaled hub %.1f MiB (its "
                "themed window before the dashboard %.1f MiB), bare window %.1f MiB\n",
                console / 1024.0, emptyWindow / 1024.0, bareWindow / 1024.0);
    std::printf("RESULT memory_at_rest ratio=%.2f target=%.2f\n", double(console) / double(bareWindow), kTarget);
    return 0;
}

// POSTs each of these (path and JSON body), at most `inFlight` at once, through one
// QNetworkAccessManager: the time until the last is answered and how many succeeded.
std::pair<double, int> postAll(const QString& baseUrl, const QString& token,
                               const std::vector<std::pair<QString, QByteArray>>& requests, int inFlight)
{
    QNetworkAccessManager manager;
    size_t next = 0;
    size_t done = 0;
    int succeeded = 0;
    std::function<void()> sendNext = [&] {
        const auto& [path, body] = requests[next++];
        QNetworkRequest request(QUrl(baseUrl + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        QNetworkReply* reply = manager.post(request, body);
        QObject::connect(reply, &QNetworkReply::finished, &manager, [&, reply] {
            reply->deleteLater();
            ++done;
            succeeded += reply->error() == QNetworkReply::NoError ? 1 : 0;
            if (next < requests.size())
                sendNext();
        });
    };
    const double start = measure::nowMs();
    for (int n = 0; n < inFlight && next < requests.size(); ++n)
        sendNext();
    measure::waitUntil([&] { return done == requests.size(); }, 10 * kTimeoutMs);
    return {measure::nowMs() - start, succeeded};
}

// The stand-in hub at scale with 1,000 sign-ups waiting (the seed's 500 and 500 more),
// its administrator signed in through `api`; none when it did not come up.
std::unique_ptr<StandInHub> hubWithSignups(std::unique_ptr<ApiService>& api)
{
    constexpr int kMore = 500;
    std::unique_ptr<StandInHub> hub = scaledHub();
    if (hub->baseUrl().isEmpty())
        return nullptr;
    api = std::make_unique<ApiService>(hub->baseUrl());
    if (!StandInHub::signInAdmin(*api))
        return nullptr;
    const QString invite = StandInHub::settings().value(QStringLiteral("inviteCode")).toString();
    std::vector<std::pair<QString, QByteArray>> signUps;
    for (int n = 0; n < kMore; ++n) {
        const QJsonObject body{{QStringLiteral("username"), QStringLiteral("bulk%1").arg(n)},
                               {QStringLiteral("password"), QStringLiteral("bulk-pass")},
                               {QStringLiteral("displayName"), QStringLiteral("Bulk %1").arg(n)},
                               {QStringLiteral("inviteCode"), invite}};
        signUps.emplace_back(QStringLiteral("/api/auth/register"), QJsonDocument(body).toJson(QJsonDocument::Compact));
    }
    if (postAll(hub->baseUrl(), QString(), signUps, 8).second != kMore)
        return nullptr;
    return hub;
}

int benchBulk(int rounds)
{
    constexpr int kSignups = 1000;
    constexpr double kRatioTarget = 1.2;
    constexpr double kStallTarget = 50;
    std::vector<double> console, bare, stalls;
    const auto consoleRun = [&]() -> bool {
        std::unique_ptr<ApiService> api;
        const std::unique_ptr<StandInHub> hub = hubWithSignups(api);
        if (!hub)
            return false;
        Stage stage;
        std::unique_ptr<DashboardScreen> screen;
        if (!stage.open(*api, screen))
            return false;
        auto* list = screen->findChild<QAbstractItemView*>(QStringLiteral("approvalsList"));
        if (!measure::waitUntil([&] { return list->model()->rowCount() == kSignups; }, kTimeoutMs))
            return false;
        list->setFocus();
        list->selectAll();
        // A press counts once the selection has stood for 400 ms.
        stage.settle(500);
        std::optional<QString> notice;
        QObject::connect(screen->findChild<Toast*>(QStringLiteral("toast")), &Toast::shown, screen.get(),
                         [&](const QString& message) { notice = notice.value_or(message); });
        auto* approve = screen->findChild<QAbstractButton*>(QStringLiteral("approveSelectedButton"));
        if (!approve || approve->text() != QStringLiteral("Approve %1").arg(kSignups))
            return false;
        const LoopWatchdog watchdog;
        const double start = measure::nowMs();
        approve->click();
        measure::waitUntil([&] { return notice.has_value(); }, 10 * kTimeoutMs);
        const double ms = measure::nowMs() - start;
        std::fprintf(stderr, "console: %s in %.0f ms\n", qPrintable(notice.value_or("no notice")), ms);
        if (notice != QStringLiteral("%1 approved").arg(kSignups))
            return false;
        console.push_back(ms);
        stalls.push_back(double(watchdog.longestStall()));
        return true;
    };
    const auto bareRun = [&]() -> bool {
        std::unique_ptr<ApiService> api;
        const std::unique_ptr<StandInHub> hub = hubWithSignups(api);
        if (!hub)
            return false;
        const QJsonDocument pending =
            QJsonDocument::fromJson(fetchBody(hub->baseUrl(), *api->token(), "/api/auth/pending"));
        std::vector<std::pair<QString, QByteArray>> approvals;
        for (const QJsonValue& signup : pending.object().value(QStringLiteral("pending")).toArray())
            approvals.emplace_back(
                QStringLiteral("/api/auth/approve/%1").arg(signup.toObject().value(QStringLiteral("id")).toInteger()),
                QByteArray());
        if (approvals.size() != size_t(kSignups))
            return false;
        const auto [ms, succeeded] = postAll(hub->baseUrl(), *api->token(), approvals, 4);
        std::fprintf(stderr, "bare client: %d approved in %.0f ms\n", succeeded, ms);
        if (succeeded != kSignups)
            return false;
        bare.push_back(ms);
        return true;
    };
    for (int round = 0; round < rounds; ++round) {
        const bool consoleFirst = round % 2 == 0;
        if (!(consoleFirst ? consoleRun() : bareRun()) || !(consoleFirst ? bareRun() : consoleRun()))
            return cannotRun("bulk_approve", "a run did not approve every sign-up");
    }
    const double consoleMs = measure::median(console);
    const double bareMs = measure::median(bare);
    const double stall = measure::maximum(stalls);
    std::printf("%d sign-ups approved, median of %d runs each: console %.0f ms (press to notice), bare client "
                "%.0f ms (4 in flight)\n",
                kSignups, rounds, consoleMs, bareMs);
    std::printf("longest event-loop stall during the console's runs %.0f ms (target %.0f ms)\n", stall, kStallTarget);
    std::printf("RESULT bulk_approve ratio=%.2f target=%.2f\n", consoleMs / bareMs, kRatioTarget);
    std::printf("RESULT bulk_approve_stall ratio=%.2f target=1.00\n", stall / kStallTarget);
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
    if (which == QLatin1String("load100"))
        return benchLoad100(rounds);
    if (which == QLatin1String("scroll"))
        return benchScroll();
    if (which == QLatin1String("burst"))
        return benchBurst({"event_burst", 100, 1000, 50, false});
    if (which == QLatin1String("flood"))
        return benchBurst({"event_flood", 20000, 2000, 100, true});
    // Every list near the reply cap, and different on every load.
    if (which == QLatin1String("floodLarge"))
        return benchBurst({"event_flood_large",
                           200,
                           2000,
                           100,
                           true,
                           1024,
                           {QStringLiteral("--fill"), QStringLiteral("190000"), QStringLiteral("--distinct")}});
    if (which == QLatin1String("stall"))
        return benchLoadStall(rounds);
    if (which == QLatin1String("memory"))
        return benchMemory();
    if (which == QLatin1String("parse"))
        return benchParse(rounds);
    if (which == QLatin1String("show"))
        return showDashboard();
    if (which == QLatin1String("bulk"))
        return benchBulk(argc > 2 ? rounds : 2);
    std::fprintf(stderr, "usage: dashboard_bench load|load100|stall|scroll|burst|flood|floodLarge|memory|parse|show|"
                         "bulk [rounds]\n");
    return 2;
}
