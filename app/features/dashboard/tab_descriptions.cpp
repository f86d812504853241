/*
 * Defines the dashboard's tabs: how each looks, what it asks the hub for, and how its records
 * become rows. tabs() pairs each description with a request, a member of DashboardScreenState and
 * a row function, and listTab builds the typed steps from them. A fetched reply travels as
 * std::any, assign unpacks it into the state, and rows wraps the state's list in a TabRows, which
 * describes a row only when asked. The row functions supply fallback texts for missing fields, so
 * an incomplete record still gets a row.
 */
#include "tab_descriptions.h"

#include "log_line_delegate.h"
#include "record_fields.h"
#include "services/hub_errors.h"
#include "ui/palette.h"

#include <QListView>

namespace dashboard_tabs {

namespace {

using namespace record_fields;
using namespace hub_rows;

// The test is for a size being present, not for its value, so an empty file shows "0 B" and only a
// missing size shows as unknown.
QString sizeText(const File& file)
{
    return file.size ? _formatSize(*file.size) : QStringLiteral("unknown size");
}

// "HH:MM:SS" out of "YYYY-MM-DD HH:MM:SS" (or with a T between). A text too short to
// hold a date before the time is shown whole.
QString timeText(const List<LogEntry>& logs, const LogEntry& entry)
{
    // The first 11 characters are the date and its separator, so "2024-05-01T12:34:56.789Z" gives
    // "12:34:56", without the fraction and the zone.
    const QString stamp = logs.text(entry.timestamp).value_or(QString());
    return stamp.size() > 11 ? stamp.mid(11, 8) : stamp;
}

// The first matching rule decides; the tests are case-sensitive.
QColor entryColor(const List<LogEntry>& logs, const LogEntry& entry)
{
    // The order matters where a type matches both rules: "upload_failed" contains "upload" but
    // takes the danger colour, because failures are tested first. "Error" with a capital matches
    // neither rule and gets the body colour, as does a missing type.
    const QString type = logs.text(entry.eventType).value_or(QString());
    if (type.contains(QLatin1String("error")) || type.contains(QLatin1String("fail")))
        return QColor::fromRgba(palette::danger);
    if (type.contains(QLatin1String("upload")) || type.contains(QLatin1String("approve")))
        return QColor::fromRgba(palette::success);
    return QColor::fromRgba(palette::bodyText);
}

// A Signup carries its own texts, so the list is not needed; the parameter stays because TabRows
// calls every row function through the same signature.
RecordRow signupRow(const List<Signup>& /*signups*/, const Signup& signup)
{
    return {.title = personName(signup.displayName, signup.username),
            .subtitle = handlePrefix(signup.username) + signup.createdAt.value_or(QString())};
}

// Most fields of a User are read through the list's text(), so a row can be described only
// together with the list it came from. A missing file count reads as "0 files".
RecordRow userRow(const List<User>& users, const User& user)
{
    const Shown username = users.text(user.username);
    return {.title = personName(users.text(user.displayName), username),
            .subtitle = QStringLiteral("%1%2 files")
                            .arg(handlePrefix(username), users.text(user.fileCount).value_or(QStringLiteral("0")))};
}

// The badge text is empty for an unlocked file; owner and size each have their own fallback, so
// the subtitle keeps both halves.
RecordRow fileRow(const List<File>& files, const File& file)
{
    return {.title = files.text(file.filename).value_or(QStringLiteral("Unnamed file")),
            .subtitle = QStringLiteral("%1 • %2").arg(files.text(file.ownerName).value_or(QStringLiteral("Unknown")),
                                                      sizeText(file)),
            .badge = file.locked ? QStringLiteral("Locked") : QString()};
}

// The minutes are put in as text with "m" right after them: 5 gives "5m ago", and a missing
// duration gives "0m ago".
RecordRow lockRow(const List<Lock>& locks, const Lock& lock)
{
    return {.title = locks.text(lock.filename).value_or(QStringLiteral("Unnamed file")),
            .subtitle = QStringLiteral("Edited by %1 • %2m ago")
                            .arg(locks.text(lock.lockedByName).value_or(QStringLiteral("Unknown")),
                                 locks.text(lock.durationMinutes).value_or(QStringLiteral("0")))};
}

// The only row function that sets a colour of the row's own; the time goes in brackets as the
// title, such as "[12:34:56]".
RecordRow logRow(const List<LogEntry>& logs, const LogEntry& entry)
{
    return {.title = QStringLiteral("[%1]").arg(timeText(logs, entry)),
            .subtitle = logs.text(entry.description).value_or(QString()),
            .color = entryColor(logs, entry)};
}

// A state's list as a tab shows it: its listed rows, each described when asked for.
template <class Row>
class TabRows final : public RecordRows {
public:
    using Describe = RecordRow (*)(const List<Row>&, const Row&);
    // Takes the list by value, so assigning a newer list to the state leaves the rows a tab
    // already holds unchanged.
    TabRows(List<Row> list, Describe describe) : _list(std::move(list)), _describe(describe) {}

    // When listed is set it holds the positions to show, and its length, not that of all rows, is
    // the row count.
    int size() const override { return int(_list.listed ? _list.listed->size() : _list.rows->size()); }
    RecordRow row(int index) const override { return _describe(_list, at(index)); }
    // Empty when the record has no id fit for a path. RecordTab leaves such rows out of a bulk
    // request.
    QString id(int index) const override { return _list.text(at(index).id.segment).value_or(QString()); }
    QVariant key(int index) const override
    {
        // A record without a key gives an invalid QVariant, which stays distinct from a key that
        // is an empty text.
        const Shown& key = _list.text(at(index).id.key);
        return key ? QVariant(*key) : QVariant();
    }

private:
    // Every read of a row goes through here, so text, id and key agree on the record. With listed
    // holding 4 and 0, row 0 is record 4 and row 1 is record 0; without it, the index is the
    // record's own position. The index is not checked and must be below size().
    const Row& at(int index) const { return _list[_list.listed ? (*_list.listed)[size_t(index)] : qsizetype(index)]; }

    const List<Row> _list;
    const Describe _describe;
};

// The tab's list from the hub's reply into the state and on to the tab.
template <class Row>
DashboardTab listTab(DashboardTab tab, List<Row> DashboardScreenState::*records,
                     typename TabRows<Row>::Describe describe)
{
    // Copied out so that the lambdas below hold their own key and do not depend on the tab, which
    // is returned from here.
    const QString key = tab.replyKey;
    tab.request.fetch = [key](ApiService& api, dashboard_load::Request request) -> QCoro::Task<std::any> {
        // QLatin1StringView only points at these bytes, so they are kept in a local of the
        // coroutine, which lives on across the co_await. Nothing after the co_await reads the
        // lambda's capture.
        const QByteArray latin1 = key.toLatin1();
        ListReply<Row> reply = co_await api.getList<Row>(request.path, QLatin1StringView(latin1), request.query);
        // The row type is erased here so that all tabs share one form. heldBytes and assign must
        // cast back to exactly ListReply<Row>; a reply from another tab's fetch would throw
        // std::bad_any_cast.
        co_return std::any(std::move(reply));
    };
    tab.request.heldBytes = [](const std::any& reply) { return std::any_cast<const ListReply<Row>&>(reply).bytes; };
    tab.assign = [records](DashboardScreenState& state, const std::any& reply) {
        const auto& list = std::any_cast<const ListReply<Row>&>(reply);
        // Thrown before the assignment, so a reply of the wrong kind leaves the state's former
        // list in place.
        if (list.wrongKind)
            throw TypeError(*list.wrongKind);
        state.*records = list.list;
    };
    // Each call makes a new TabRows with its own copy of the list object, so the result can
    // outlive the state passed in.
    tab.rows = [records, describe](const DashboardScreenState& state) -> std::shared_ptr<const RecordRows> {
        return std::make_shared<TabRows<Row>>(state.*records, describe);
    };
    tab.count = [records](const DashboardScreenState& state) { return (state.*records).size(); };
    // The address of the rows stands for the list: states that share the same rows give the same
    // pointer, with no record compared.
    tab.identity = [records](const DashboardScreenState& state) -> const void* { return (state.*records).rows.get(); };
    // Goes from the raw reply to rows without passing through a state, using the same key and row
    // function as a normal load.
    tab.rowsOfReply = [key, describe](const QByteArray& reply) -> std::shared_ptr<const RecordRows> {
        const QByteArray latin1 = key.toLatin1();
        return std::make_shared<TabRows<Row>>(read<Row>(reply, QLatin1StringView(latin1)).list, describe);
    };
    return tab;
}

} // namespace

TabDescription approvals()
{
    // RecordTab reports an action by its position, so Approve is 0 and Deny is 1, for single rows
    // and for the bulk bar alike. tabs() lists operations and bulkOperations in this same order; a
    // change to one needs the same change in the other. Having bulk actions is also what makes
    // several rows selectable.
    return {.name = QStringLiteral("approvals"),
            .listName = QStringLiteral("Pending sign-ups"),
            .emptyText = QStringLiteral("No pending approvals"),
            .emptyMark = QStringLiteral("✅"),
            .actions = {{.objectName = QStringLiteral("approveButton"),
                         .icon = QStringLiteral("check_circle"),
                         .color = palette::success,
                         .nameFormat = QStringLiteral("Approve %1"),
                         .key = QKeySequence(Qt::Key_Return)},
                        {.objectName = QStringLiteral("denyButton"),
                         .icon = QStringLiteral("cancel"),
                         .color = palette::danger,
                         .nameFormat = QStringLiteral("Deny %1"),
                         .key = QKeySequence(Qt::Key_Delete)}},
            .card = {.leadingFill = palette::withOpacity(palette::warning, 0.2),
                     .leadingInk = QColor::fromRgba(palette::warning),
                     .titleWeight = QFont::DemiBold},
            .bulkActions = {{.objectName = QStringLiteral("approveSelectedButton"),
                             .labelFormat = QStringLiteral("Approve %1"),
                             .progressFormat = QStringLiteral("Approving %1 of %2…"),
                             .color = palette::success},
                            {.objectName = QStringLiteral("denySelectedButton"),
                             .labelFormat = QStringLiteral("Deny %1"),
                             .progressFormat = QStringLiteral("Denying %1 of %2…"),
                             .color = palette::danger}}};
}

TabDescription users()
{
    return {.name = QStringLiteral("users"),
            .listName = QStringLiteral("Users"),
            .emptyText = QStringLiteral("No users"),
            .actions = {{.objectName = QStringLiteral("deleteUserButton"),
                         .icon = QStringLiteral("delete"),
                         .color = palette::danger,
                         .nameFormat = QStringLiteral("Delete %1"),
                         .key = QKeySequence(Qt::Key_Delete)}},
            .card = {.leadingFill = palette::withOpacity(palette::accent, 0.2),
                     .leadingInk = QColor::fromRgba(palette::accent)}};
}

TabDescription files()
{
    // No actions are given, so these rows offer no buttons. The lock badge set up here goes with
    // the "Locked" text that fileRow gives locked files only.
    return {.name = QStringLiteral("files"),
            .listName = QStringLiteral("Files"),
            .emptyText = QStringLiteral("No files uploaded yet"),
            .card = {.roundLeading = false,
                     .leadingFill = palette::withOpacity(palette::fileTile, 0.3),
                     .leadingInk = QColor::fromRgba(palette::accent),
                     .leadingIcon = QStringLiteral("description"),
                     .badgeIcon = QStringLiteral("lock"),
                     .badgeColor = QColor::fromRgba(palette::warning)}};
}

TabDescription locks()
{
    // The single action matches the single BreakLock operation in tabs().
    return {.name = QStringLiteral("locks"),
            .listName = QStringLiteral("Locked files"),
            .emptyText = QStringLiteral("No active locks"),
            .actions = {{.objectName = QStringLiteral("breakLockButton"),
                         .icon = QStringLiteral("lock_open"),
                         .color = palette::danger,
                         .nameFormat = QStringLiteral("Break lock on %1"),
                         .toolTip = QStringLiteral("Break Lock"),
                         .key = QKeySequence(Qt::Key_Delete)}},
            .card = {.leadingFill = QColor::fromRgba(palette::paleYellow),
                     .leadingInk = QColor::fromRgba(palette::warning),
                     .leadingIcon = QStringLiteral("lock")}};
}

TabDescription logs()
{
    // With a delegate of its own the tab gets no CardDelegate, and RecordTab lets rows differ in
    // height and lays them out in batches.
    return {.name = QStringLiteral("logs"),
            .listName = QStringLiteral("Activity log"),
            .emptyText = QStringLiteral("No logs"),
            .ownDelegate = [](QListView& list) -> QAbstractItemDelegate* { return new LogLineDelegate(list); }};
}

const std::vector<DashboardTab>& tabs()
{
    namespace load = dashboard_load;
    // Built once, on the first call, and kept for the life of the program, so references to it
    // stay valid. listTab deduces the row type from the state member alone, and a row function for
    // another type does not compile. Each replyKey names the list to read out of that request's
    // reply, and the logs request asks for 20 entries through its query.
    static const std::vector<DashboardTab> all{
        listTab({.description = approvals(),
                 .icon = QStringLiteral("👥"),
                 .label = QStringLiteral("Approvals"),
                 .counted = true,
                 .request = {load::pending},
                 .replyKey = QStringLiteral("pending"),
                 .operations = {RowOperation::Approve, RowOperation::Deny},
                 .bulkOperations = {RowOperation::Approve, RowOperation::Deny}},
                &DashboardScreenState::pendingUsers, signupRow),
        listTab({.description = users(),
                 .icon = QStringLiteral("👤"),
                 .label = QStringLiteral("Users"),
                 .request = {load::users},
                 .replyKey = QStringLiteral("users"),
                 .operations = {RowOperation::DeleteUser}},
                &DashboardScreenState::users, userRow),
        listTab({.description = files(),
                 .icon = QStringLiteral("📁"),
                 .label = QStringLiteral("Files"),
                 .request = {load::files},
                 .replyKey = QStringLiteral("files")},
                &DashboardScreenState::files, fileRow),
        listTab({.description = locks(),
                 .icon = QStringLiteral("🔒"),
                 .label = QStringLiteral("Locks"),
                 .counted = true,
                 .request = {load::locks},
                 .replyKey = QStringLiteral("locks"),
                 .operations = {RowOperation::BreakLock}},
                &DashboardScreenState::locks, lockRow),
        listTab({.description = logs(),
                 .icon = QStringLiteral("📋"),
                 .label = QStringLiteral("Logs"),
                 .request = {load::logs, Query{{QStringLiteral("limit"), QStringLiteral("20")}}},
                 .replyKey = QStringLiteral("logs")},
                &DashboardScreenState::logs, logRow),
    };
    return all;
}

QString _formatSize(qint64 bytes)
{
    // Counts below 1024 are shown whole, with no decimal: 1023 gives "1023 B" and 1024 gives "1.0
    // KB".
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    struct Unit {
        quint64 size;
        QLatin1String name;
    };
    // The unit is chosen from the byte count before any rounding, so 1048575 is still counted in
    // KB and comes out as "1024.0 KB". GB is the largest unit, so greater sizes just get a larger
    // number.
    const Unit unit = bytes < 1048576      ? Unit{1024, QLatin1String("KB")}
                      : bytes < 1073741824 ? Unit{1048576, QLatin1String("MB")}
                                           : Unit{1073741824, QLatin1String("GB")};
    // The count is taken in double precision, as the division asks. Dividing that by a
    // power of two is exact, so whole-number steps on it give the quotient's tenths with
    // an exact half rounding up, where a binary-to-decimal print would round it to even.
    const auto value = static_cast<quint64>(static_cast<double>(bytes));
    // For 1280 bytes the rest is 256, and ten times that is 2560. This gives 10 + 2 = 12 tenths
    // with 512 left over; twice 512 reaches 1024, so the tenths go up to 13 and the text is "1.3
    // KB". The product needs 64 bits, as the rest of a GB count times ten can pass 2^32.
    const quint64 tenthsOfRest = value % unit.size * 10;
    quint64 tenths = value / unit.size * 10 + tenthsOfRest / unit.size;
    if (tenthsOfRest % unit.size * 2 >= unit.size)
        ++tenths;
    // The tenths are split with whole-number division, so 10240 tenths print as "1024.0", and a
    // carry from rounding up needs no case of its own.
    return QStringLiteral("%1.%2 %3").arg(tenths / 10).arg(tenths % 10).arg(unit.name);
}

} // namespace dashboard_tabs
