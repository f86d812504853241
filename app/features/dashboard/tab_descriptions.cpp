#include "tab_descriptions.h"

#include "log_line_delegate.h"
#include "record_fields.h"
#include "ui/palette.h"

#include <QListView>

#include <cmath>
#include <limits>

namespace dashboard_tabs {

namespace {

using namespace record_fields;

QString sizeText(const QJsonObject& record)
{
    const QJsonValue size = record.value(QStringLiteral("file_size"));
    if (size.isUndefined() || size.isNull())
        return _formatSize(0);
    if (!size.isDouble())
        return QStringLiteral("unknown size");
    // A fraction of a byte is dropped; a count beyond the signed 64-bit range is held at its end.
    const double bytes = std::trunc(size.toDouble());
    if (bytes >= 9223372036854775807.0)
        return _formatSize(std::numeric_limits<qint64>::max());
    if (bytes <= -9223372036854775808.0)
        return _formatSize(std::numeric_limits<qint64>::min());
    return _formatSize(qint64(bytes));
}

// "HH:MM:SS" out of "YYYY-MM-DD HH:MM:SS" (or with a T between). A text too short to
// hold a date before the time is shown whole.
QString timeText(const QJsonObject& record)
{
    const QString stamp = shownText(record, QStringLiteral("timestamp"), QString());
    return stamp.size() > 11 ? stamp.mid(11, 8) : stamp;
}

// The first matching rule decides; the tests are case-sensitive.
QColor entryColor(const QJsonObject& record)
{
    const QJsonValue kind = record.value(QStringLiteral("event_type"));
    const QString type = kind.isString() ? kind.toString() : QString();
    if (type.contains(QLatin1String("error")) || type.contains(QLatin1String("fail")))
        return QColor::fromRgba(palette::danger);
    if (type.contains(QLatin1String("upload")) || type.contains(QLatin1String("approve")))
        return QColor::fromRgba(palette::success);
    return QColor::fromRgba(palette::bodyText);
}

} // namespace

TabDescription approvals()
{
    return {.name = QStringLiteral("approvals"),
            .listName = QStringLiteral("Pending sign-ups"),
            .emptyText = QStringLiteral("No pending approvals"),
            .emptyMark = QStringLiteral("✅"),
            .describe = [](const QJsonObject& record) -> RecordRow {
                return {.title = personName(record),
                        .subtitle = handlePrefix(record) + shownText(record, QStringLiteral("created_at"), QString())};
            },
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
            .describe = [](const QJsonObject& record) -> RecordRow {
                const QString fileCount = shownText(record, QStringLiteral("file_count"), QStringLiteral("0"));
                return {.title = personName(record),
                        .subtitle = QStringLiteral("%1%2 files").arg(handlePrefix(record), fileCount)};
            },
            .idKind = RecordId::PathSegment,
            .actions = {{.objectName = QStringLiteral("deleteUserButton"),
                         .icon = QStringLiteral("delete"),
                         .color = palette::danger,
                         .nameFormat = QStringLiteral("Delete %1"),
                         .key = QKeySequence(Qt::Key_Delete)}},
            // Administrators are not listed, so they can never be deleted from here.
            .listed =
                [](const QJsonObject& record) {
                    // Read in place: a value made to compare with would cost every record an allocation.
                    const QJsonValue role = record.value(QLatin1StringView("role"));
                    return !role.isString() || role.toString() != QLatin1StringView("admin");
                },
            .card = {.leadingFill = palette::withOpacity(palette::accent, 0.2),
                     .leadingInk = QColor::fromRgba(palette::accent)}};
}

TabDescription files()
{
    return {.name = QStringLiteral("files"),
            .listName = QStringLiteral("Files"),
            .emptyText = QStringLiteral("No files uploaded yet"),
            .describe = [](const QJsonObject& record) -> RecordRow {
                const QJsonValue locked = record.value(QStringLiteral("is_locked"));
                return {
                    .title = shownText(record, QStringLiteral("filename"), QStringLiteral("Unnamed file")),
                    .subtitle = QStringLiteral("%1 • %2").arg(
                        shownText(record, QStringLiteral("owner_name"), QStringLiteral("Unknown")), sizeText(record)),
                    .badge = locked.isDouble() && locked.toDouble() == 1 ? QStringLiteral("Locked") : QString()};
            },
            .card = {.roundLeading = false,
                     .leadingFill = palette::withOpacity(palette::fileTile, 0.3),
                     .leadingInk = QColor::fromRgba(palette::accent),
                     .leadingIcon = QStringLiteral("description"),
                     .badgeIcon = QStringLiteral("lock"),
                     .badgeColor = QColor::fromRgba(palette::warning)}};
}

TabDescription locks()
{
    return {.name = QStringLiteral("locks"),
            .listName = QStringLiteral("Locked files"),
            .emptyText = QStringLiteral("No active locks"),
            .describe = [](const QJsonObject& record) -> RecordRow {
                return {.title = shownText(record, QStringLiteral("filename"), QStringLiteral("Unnamed file")),
                        .subtitle =
                            QStringLiteral("Edited by %1 • %2m ago")
                                .arg(shownText(record, QStringLiteral("locked_by_name"), QStringLiteral("Unknown")),
                                     shownText(record, QStringLiteral("duration_minutes"), QStringLiteral("0")))};
            },
            .idField = QStringLiteral("file_id"),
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
    return {.name = QStringLiteral("logs"),
            .listName = QStringLiteral("Activity log"),
            .emptyText = QStringLiteral("No logs"),
            .describe = [](const QJsonObject& record) -> RecordRow {
                return {.title = QStringLiteral("[%1]").arg(timeText(record)),
                        .subtitle = shownText(record, QStringLiteral("description"), QString()),
                        .color = entryColor(record)};
            },
            .ownDelegate = [](QListView& list) -> QAbstractItemDelegate* { return new LogLineDelegate(list); }};
}

const std::vector<DashboardTab>& tabs()
{
    namespace load = dashboard_load;
    static const std::vector<DashboardTab> all{
        {.description = approvals(),
         .icon = QStringLiteral("👥"),
         .label = QStringLiteral("Approvals"),
         .counted = true,
         .request = {load::pending},
         .replyKey = QStringLiteral("pending"),
         .records = &DashboardScreenState::pendingUsers,
         .operations = {RowOperation::Approve, RowOperation::Deny},
         .bulkOperations = {RowOperation::Approve, RowOperation::Deny}},
        {.description = users(),
         .icon = QStringLiteral("👤"),
         .label = QStringLiteral("Users"),
         .request = {load::users},
         .replyKey = QStringLiteral("users"),
         .records = &DashboardScreenState::users,
         .operations = {RowOperation::DeleteUser}},
        {.description = files(),
         .icon = QStringLiteral("📁"),
         .label = QStringLiteral("Files"),
         .request = {load::files},
         .replyKey = QStringLiteral("files"),
         .records = &DashboardScreenState::files},
        {.description = locks(),
         .icon = QStringLiteral("🔒"),
         .label = QStringLiteral("Locks"),
         .counted = true,
         .request = {load::locks},
         .replyKey = QStringLiteral("locks"),
         .records = &DashboardScreenState::locks,
         .operations = {RowOperation::BreakLock}},
        {.description = logs(),
         .icon = QStringLiteral("📋"),
         .label = QStringLiteral("Logs"),
         .request = {load::logs, Query{{QStringLiteral("limit"), QStringLiteral("20")}}},
         .replyKey = QStringLiteral("logs"),
         .records = &DashboardScreenState::logs},
    };
    return all;
}

QString _formatSize(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    struct Unit {
        quint64 size;
        QLatin1String name;
    };
    const Unit unit = bytes < 1048576      ? Unit{1024, QLatin1String("KB")}
                      : bytes < 1073741824 ? Unit{1048576, QLatin1String("MB")}
                                           : Unit{1073741824, QLatin1String("GB")};
    // The count is taken in double precision, as the division asks. Dividing that by a
    // power of two is exact, so whole-number steps on it give the quotient's tenths with
    // an exact half rounding up, where a binary-to-decimal print would round it to even.
    const auto value = static_cast<quint64>(static_cast<double>(bytes));
    const quint64 tenthsOfRest = value % unit.size * 10;
    quint64 tenths = value / unit.size * 10 + tenthsOfRest / unit.size;
    if (tenthsOfRest % unit.size * 2 >= unit.size)
        ++tenths;
    return QStringLiteral("%1.%2 %3").arg(tenths / 10).arg(tenths % 10).arg(unit.name);
}

} // namespace dashboard_tabs
