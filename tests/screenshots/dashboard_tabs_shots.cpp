/*
 * Draws the five dashboard tabs one by one, with no hub and no dashboard round them. renderTab
 * builds a RecordTab from a description, feeds it records straight from JSON and writes it filled,
 * then empty, and with a find text a third time with the find bar open. One tab widget goes
 * through these looks in turn, so each look has to set the records it needs. The records mix
 * ordinary rows with odd ones, to show what a row makes of missing or mistyped values.
 */
#include "shots.h"

#include "fixtures/records.h"

#include "features/dashboard/tab_descriptions.h"
#include "ui/palette.h"
#include "ui/record_filter_model.h"
#include "ui/theme.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QListView>
#include <QVBoxLayout>

namespace {

// The tab area of a 1280 by 720 window below the dashboard's header and tab bar.
constexpr QSize kTabArea(1280, 616);

// Shows a tab filled and then empty on the dashboard's background; with a find text, also
// filled again with its find bar open on that text.
void renderTab(const ShotWriter& write, const QString& name, TabDescription description, const QJsonArray& filled,
               const QString& find = {})
{
    QWidget page;
    // The writer resizes whatever is not a dialog to the window's size. The fixed size wins over
    // that resize, so the page stays at 1280 by 616.
    page.setFixedSize(kTabArea);
    AppTheme::setBackground(page, palette::pageBackground);
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 8, 0, 0);
    // addWidget makes the tab a child of the page, and the page on the stack deletes it and the
    // layout at the end of the function.
    auto* tab = new RecordTab(std::move(description));
    layout->addWidget(tab);
    // With two rows or more the second becomes the current one, so the picture has a current row
    // beside plain ones; a shorter list is left as it is.
    setRecords(*tab, filled);
    if (QListView* list = tab->findChild<QListView*>(); list && list->model()->rowCount() > 1)
        list->setCurrentIndex(list->model()->index(1, 0));
    write(name + QStringLiteral("_filled"), page);
    setRecords(*tab, QJsonArray());
    write(name + QStringLiteral("_empty"), page);
    if (find.isEmpty())
        return;
    // The empty look took the rows away, and a find needs rows to search.
    setRecords(*tab, filled);
    tab->openFind();
    tab->findChild<QLineEdit*>()->setText(find);
    // The rows' texts are folded on a worker; the find applies once they are in.
    const auto* shown = qobject_cast<const RecordFilterModel*>(tab->findChild<QListView*>()->model());
    // WaitForMoreEvents sleeps until an event arrives, so the loop does not spin while the worker
    // is busy. With a model of another type the cast gives null and there is nothing to wait for.
    while (shown && shown->isFolding())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // One more pass for what the finished folding left in the queue, before the picture is taken.
    QCoreApplication::processEvents();
    write(name + QStringLiteral("_find"), page);
}

} // namespace

void renderDashboardTabsShots(const ShotWriter& write)
{
    // The last two records are the odd ones: one has no sign-up time, the other has text where the
    // id should be a number and an empty display name.
    renderTab(write, QStringLiteral("dashboard_approvals"), dashboard_tabs::approvals(), records(R"json([
        {"id": 4, "display_name": "Lena Fischer", "username": "lena", "created_at": "2025-03-14 09:12:44"},
        {"id": 5, "display_name": "Tomás Silva", "username": "tomas", "created_at": "2025-03-14 10:07:02"},
        {"id": 6, "display_name": "Aiko Tanaka", "username": "aiko", "created_at": "2025-03-14 10:40:31"},
        {"id": 7, "display_name": "Noah Brandt", "username": "noah"},
        {"id": "x8", "display_name": "", "username": "odd-record", "created_at": "2025-03-14 11:02:00"}
    ])json"));
    // The find text "ma" occurs in Maya Okafor, Priya Raman and Élodie Martin but not in the other
    // three names, so the find picture has rows to keep and rows to drop. Priya has no role,
    // Élodie no file count, and the last record's id is an array.
    renderTab(write, QStringLiteral("dashboard_users"), dashboard_tabs::users(), records(R"json([
        {"id": 1, "display_name": "Administrator", "username": "admin", "role": "admin", "file_count": 0},
        {"id": 2, "display_name": "Maya Okafor", "username": "maya", "role": "user", "file_count": 12},
        {"id": 3, "display_name": "Jonas Weber", "username": "jonas", "role": "user", "file_count": 3},
        {"id": 4, "display_name": "Priya Raman", "username": "priya", "file_count": 1},
        {"id": 9, "display_name": "Élodie Martin", "username": "elodie", "role": "user"},
        {"id": [9], "display_name": "Broken Id", "username": "broken", "role": "user", "file_count": 2}
    ])json"),
              QStringLiteral("ma"));
    // is_locked comes as 1, 0 and true, and the video has neither lock state nor owner. 734003200
    // bytes are exactly 700 MiB, and 1048575 is one byte short of 1 MiB, where rounding decides
    // between two units.
    renderTab(write, QStringLiteral("dashboard_files"), dashboard_tabs::files(), records(R"json([
        {"id": 1, "filename": "Quarterly report.docx", "owner_name": "Maya Okafor", "file_size": 1843200, "is_locked": 1},
        {"id": 2, "filename": "Budget 2025.xlsx", "owner_name": "Jonas Weber", "file_size": 48213, "is_locked": 1},
        {"id": 3, "filename": "Meeting notes.txt", "owner_name": "Priya Raman", "file_size": 1280, "is_locked": 0},
        {"id": 4, "filename": "Site photos.zip", "owner_name": "Maya Okafor", "file_size": 5368709120, "is_locked": 0},
        {"id": 5, "filename": "Logo.svg", "owner_name": "Jonas Weber", "file_size": 812, "is_locked": true},
        {"id": 6, "filename": "Onboarding video.mp4", "file_size": 734003200},
        {"id": 7, "filename": "A very long file name that goes on and on to show how the row cuts it off at the end.pdf", "owner_name": "Priya Raman", "file_size": 1048575}
    ])json"));
    // The last lock has no duration, and its row has to do without one.
    renderTab(write, QStringLiteral("dashboard_locks"), dashboard_tabs::locks(), records(R"json([
        {"file_id": 1, "filename": "Quarterly report.docx", "locked_by_name": "Priya Raman", "duration_minutes": 47},
        {"file_id": 2, "filename": "Budget 2025.xlsx", "locked_by_name": "Maya Okafor", "duration_minutes": 12},
        {"file_id": 8, "filename": "Draft contract.pdf", "locked_by_name": "Jonas Weber"}
    ])json"));
    // The times come with a space, in ISO form with T and Z, as a bare "10:05" and not at all. One
    // description is long enough to need a second line.
    renderTab(write, QStringLiteral("dashboard_logs"), dashboard_tabs::logs(), records(R"json([
        {"timestamp": "2025-03-14 11:02:10", "event_type": "login_failed", "description": "Failed sign-in for @jonas"},
        {"timestamp": "2025-03-14T10:58:41Z", "event_type": "file_upload", "description": "Priya Raman shared Meeting notes.txt"},
        {"timestamp": "2025-03-14 10:40:31", "event_type": "user_approved", "description": "Approved Aiko Tanaka (@aiko)"},
        {"timestamp": "2025-03-14 10:31:07", "event_type": "file_locked", "description": "Maya Okafor locked Budget 2025.xlsx"},
        {"timestamp": "2025-03-14 10:20:00", "event_type": "upload_failed", "description": "Upload of Site photos.zip failed: the drive is full. The hub keeps the part already received and the owner can send the rest once space is free again, which takes a second line here."},
        {"timestamp": "2025-03-14 10:12:55", "event_type": "Error", "description": "Event type with a capital E stays grey"},
        {"event_type": "user_registered", "description": "Entry without a timestamp"},
        {"timestamp": "10:05", "event_type": "hub_online", "description": "Hub started"}
    ])json"));
}
