// Opening, scrolling and reloading a dashboard list of 100,000 records against the
// same list of 10, in one run: fills the tab and paints it (open), lets the list lay
// out the rest of its rows in the event loop (settle: the total and the longest single
// step, which is what the administrator would feel as a stall), scrolls it through 200
// steps painting each, and reloads it with its place kept; prints each time in
// milliseconds and the ratio of the large list to the small one.
//
// With "find": opens the find bar on each list of 100,000 records and times every
// keystroke typed into it, from the key to the filtered list painted; the longest of
// them against 50 ms is the result.
//
// With "find_open": the event loop's longest stall from Ctrl+F to the find bar ready
// (the rows' texts folded) and during a reload with a find open, on 100,000 files and
// on 15,000 sign-ups whose names hold 1,000 combining marks each; against 16 ms.
//
//   QT_QPA_PLATFORM=offscreen build/bench/dashboard_list_bench [find | find_open]

#include "fixtures/records.h"
#include "measure.h"

#include "features/dashboard/tab_descriptions.h"

#include "ui/find_bar.h"
#include "ui/record_filter_model.h"

#include <QApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

QJsonArray files(int count)
{
    QJsonArray rows;
    for (int n = 0; n < count; ++n)
        rows.append(QJsonObject{{QStringLiteral("id"), n},
                                {QStringLiteral("filename"), QStringLiteral("Document %1.docx").arg(n)},
                                {QStringLiteral("owner_name"), QStringLiteral("Owner %1").arg(n % 50)},
                                {QStringLiteral("file_size"), qint64(n) * 7919},
                                {QStringLiteral("is_locked"), n % 7 == 0 ? 1 : 0}});
    return rows;
}

// Every tenth user an administrator, whom the list leaves out.
QJsonArray users(int count)
{
    QJsonArray rows;
    for (int n = 0; n < count; ++n)
        rows.append(QJsonObject{{QStringLiteral("id"), n},
                                {QStringLiteral("display_name"), QStringLiteral("User %1").arg(n)},
                                {QStringLiteral("username"), QStringLiteral("user%1").arg(n)},
                                {QStringLiteral("role"), n % 10 == 0 ? "admin" : "user"},
                                {QStringLiteral("file_count"), n % 40}});
    return rows;
}

QJsonArray logs(int count)
{
    QJsonArray rows;
    for (int n = 0; n < count; ++n)
        rows.append(
            QJsonObject{{QStringLiteral("timestamp"), QStringLiteral("2025-03-14 10:20:33")},
                        {QStringLiteral("event_type"), n % 3 == 0 ? "file_upload" : "login_failed"},
                        {QStringLiteral("description"), QStringLiteral("Entry %1 of the activity log").arg(n)}});
    return rows;
}

// "Name 1" ... each followed by 1,000 combining marks out of canonical order.
QJsonArray markedSignUps(int count)
{
    QJsonArray rows;
    const QString marks = QStringLiteral("\u0301\u0316").repeated(500);
    for (int n = 0; n < count; ++n)
        rows.append(QJsonObject{{QStringLiteral("id"), n},
                                {QStringLiteral("display_name"), QStringLiteral("Name %1").arg(n) + marks},
                                {QStringLiteral("username"), QStringLiteral("user%1").arg(n)}});
    return rows;
}

struct Times {
    double open = 0;
    double settle = 0;
    double longestStep = 0;
    double scroll = 0;
    double reload = 0;
};

Times run(TabDescription (*describe)(), const QJsonArray& rows)
{
    RecordTab tab(describe());
    // Read as a load reads them, before any timing: the list is timed from its rows in hand.
    const std::shared_ptr<const RecordRows> shownRows = tabRows(tab.objectName().chopped(3), rows);
    tab.resize(1280, 616);
    double start = measure::nowMs();
    tab.setRows(shownRows);
    tab.show();
    QListView* list = tab.findChild<QListView*>();
    list->viewport()->repaint();
    QCoreApplication::processEvents();
    Times times;
    times.open = measure::nowMs() - start;

    // Rows measured a batch at a time are placed only when their batch has run.
    const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
    start = measure::nowMs();
    while (!list->visualRect(last).isValid() && measure::nowMs() - start < 60000) {
        const double step = measure::nowMs();
        QCoreApplication::processEvents();
        times.longestStep = qMax(times.longestStep, measure::nowMs() - step);
    }
    times.settle = measure::nowMs() - start;
    QScrollBar* scroll = list->verticalScrollBar();

    start = measure::nowMs();
    for (int step = 1; step <= 200; ++step) {
        scroll->setValue(int(qint64(scroll->maximum()) * step / 200));
        list->viewport()->repaint();
    }
    times.scroll = measure::nowMs() - start;

    scroll->setValue(scroll->maximum() / 2);
    start = measure::nowMs();
    tab.setRows(shownRows);
    list->viewport()->repaint();
    QCoreApplication::processEvents();
    times.reload = measure::nowMs() - start;
    return times;
}

void compare(const char* name, TabDescription (*describe)(), QJsonArray (*make)(int))
{
    run(describe, make(10)); // warm-up: fonts, styles, icon glyphs
    const Times small = run(describe, make(10));
    const Times large = run(describe, make(100000));
    std::printf("%-6s            10 rows   100000 rows   ratio\n", name);
    std::printf("  open      %10.1f ms %10.1f ms %7.1f\n", small.open, large.open, large.open / small.open);
    std::printf("  settle    %10.1f ms %10.1f ms           (longest step %.1f ms, %.1f ms)\n", small.settle,
                large.settle, small.longestStep, large.longestStep);
    std::printf("  scroll    %10.1f ms %10.1f ms %7.1f   (200 steps, each painted)\n", small.scroll, large.scroll,
                large.scroll / small.scroll);
    std::printf("  reload    %10.1f ms %10.1f ms %7.1f\n", small.reload, large.reload, large.reload / small.reload);
}

RecordFilterModel& shownBy(QListView& list)
{
    auto* shown = qobject_cast<RecordFilterModel*>(list.model());
    if (!shown)
        qFatal("the list shows no find's rows");
    return *shown;
}

// Runs `begin` in the event loop, then the loop until `ready` holds and 50 ms more (for
// the paint that follows): the longest time between two turns of a 1 ms timer, and how
// long until ready, in milliseconds.
std::pair<double, double> stallUntil(const std::function<void()>& begin, const std::function<bool()>& ready)
{
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    const double start = measure::nowMs();
    double last = start;
    double longest = 0;
    double readyAt = -1;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const double now = measure::nowMs();
        longest = std::max(longest, now - last);
        last = now;
        if (readyAt < 0 && ready())
            readyAt = now;
        if ((readyAt >= 0 && now - readyAt > 50) || now - start > 60000)
            loop.quit();
    });
    QTimer::singleShot(0, &loop, begin);
    tick.start();
    loop.exec();
    return {longest, readyAt - start};
}

// Shows the tab with these rows in an active window of the tab area's size, the keyboard
// on its list. The rows are read as a load reads them, before any timing: the list is
// timed from its rows in hand.
std::shared_ptr<const RecordRows> showForFind(RecordTab& tab, const QJsonArray& rows)
{
    const std::shared_ptr<const RecordRows> shownRows = tabRows(tab.objectName().chopped(3), rows);
    tab.resize(1280, 616);
    tab.setRows(shownRows);
    tab.show();
    tab.activateWindow();
    if (!QTest::qWaitForWindowActive(&tab))
        qFatal("the list's window is not active");
    tab.findChild<QListView*>()->setFocus();
    return shownRows;
}

// The longest stall in milliseconds, after printing the list's figures.
double findOpenIn(const char* name, TabDescription (*describe)(), const QJsonArray& rows, const QString& typed)
{
    RecordTab tab(describe());
    const std::shared_ptr<const RecordRows> shownRows = showForFind(tab, rows);
    QListView* list = tab.findChild<QListView*>();
    RecordFilterModel& shown = shownBy(*list);
    const auto folded = [&shown] { return !shown.isFolding(); };

    const auto [openStall, openReady] =
        stallUntil([list] { QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier); }, folded);
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!field)
        qFatal("Ctrl+F put the focus in no field");
    QTest::keyClicks(field, typed);
    measure::waitUntil([&] { return folded() && list->model()->rowCount() < rows.size(); }, 60000);
    const int found = list->model()->rowCount();

    const auto [reloadStall, reloadReady] =
        stallUntil([&] { tab.setRows(shownRows); }, [&] { return folded() && list->model()->rowCount() == found; });
    std::printf("%-7s %lld rows: Ctrl+F longest stall %.1f ms, ready after %.1f ms; reload finding \"%s\" (%d "
                "found) longest stall %.1f ms, ready after %.1f ms\n",
                name, qint64(rows.size()), openStall, openReady, qPrintable(typed), found, reloadStall, reloadReady);
    return std::max(openStall, reloadStall);
}

int findOpenBench()
{
    constexpr double kTarget = 16; // ms, the longest stall
    findOpenIn("warm", dashboard_tabs::files, files(10), QStringLiteral("document"));
    const double longest =
        std::max(findOpenIn("files", dashboard_tabs::files, files(100000), QStringLiteral("document 77")),
                 findOpenIn("marked", dashboard_tabs::approvals, markedSignUps(15000), QStringLiteral("name 12")));
    std::printf("RESULT find_open ratio=%.2f target=1.00\n", longest / kTarget);
    return 0;
}

// The longest keystroke's time in milliseconds, after printing the list's figures.
double findIn(const char* name, TabDescription (*describe)(), const QJsonArray& rows, const QString& typed)
{
    RecordTab tab(describe());
    const std::shared_ptr<const RecordRows> shownRows = showForFind(tab, rows);
    QListView* list = tab.findChild<QListView*>();

    double start = measure::nowMs();
    QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!field)
        qFatal("Ctrl+F put the focus in no field");
    // The keystrokes are timed against the rows' texts in hand; find_open times the fold.
    measure::waitUntil([list] { return !shownBy(*list).isFolding(); }, 60000);
    const double open = measure::nowMs() - start;

    int finds = 0;
    QObject::connect(tab.findChild<FindBar*>(), &FindBar::textChanged, &tab, [&finds] { ++finds; });
    std::vector<double> keystrokes;
    const auto press = [&](Qt::Key key, QChar letter = {}) {
        const int before = finds;
        const double begin = measure::nowMs();
        if (letter.isNull())
            QTest::keyClick(field, key);
        else
            QTest::keyClick(field, letter.toLatin1());
        while (finds == before)
            QCoreApplication::processEvents();
        list->viewport()->repaint();
        keystrokes.push_back(measure::nowMs() - begin);
    };
    for (QChar letter : typed)
        press(Qt::Key_unknown, letter);
    const int found = list->model()->rowCount();
    for (int n = 0; n < 4; ++n)
        press(Qt::Key_Backspace);

    start = measure::nowMs();
    tab.setRows(shownRows);
    measure::waitUntil([list] { return !shownBy(*list).isFolding(); }, 60000);
    list->viewport()->repaint();
    QCoreApplication::processEvents();
    const double reload = measure::nowMs() - start;

    const double longest = measure::maximum(keystrokes);
    std::printf("%-6s %zu keystrokes (\"%s\" then 4 back, %d found): median %.1f ms, longest %.1f ms; "
                "open %.1f ms, reload while finding %.1f ms\n",
                name, keystrokes.size(), qPrintable(typed), found, measure::median(keystrokes), longest, open, reload);
    return longest;
}

int findBench()
{
    constexpr double kTarget = 50; // ms for one keystroke at 100,000 rows
    findIn("warm", dashboard_tabs::files, files(10), QStringLiteral("document"));
    const double longest =
        std::max({findIn("files", dashboard_tabs::files, files(100000), QStringLiteral("document 77")),
                  findIn("users", dashboard_tabs::users, users(100000), QStringLiteral("user 12")),
                  findIn("logs", dashboard_tabs::logs, logs(100000), QStringLiteral("entry 5"))});
    std::printf("RESULT find_keystroke ratio=%.2f target=1.00\n", longest / kTarget);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc > 1 && QByteArrayView(argv[1]) == "find")
        return findBench();
    if (argc > 1 && QByteArrayView(argv[1]) == "find_open")
        return findOpenBench();
    compare("files", dashboard_tabs::files, files);
    compare("users", dashboard_tabs::users, users);
    compare("logs", dashboard_tabs::logs, logs);
    return 0;
}
