/*
 * Lists locked files as cards with one row action that asks for a lock to be broken. setRecords
 * fills the model, and an action triggered on the panel comes back with its record, from which the
 * file id is read and sent on as breakLockRequested. The tab does not change its rows on such a
 * request; they stay until setRecords is called again.
 */
#include "locks_tab.h"

#include "record_fields.h"
#include "ui/card_delegate.h"
#include "ui/palette.h"
#include "ui/record_list_model.h"
#include "ui/record_list_panel.h"

#include <QListView>

namespace {

// The action's enabled test. It applies the same integerId rule as the handler below, so a
// missing, fractional or text file_id does not qualify.
bool hasIntegerFileId(const QJsonObject& record)
{
    return record_fields::integerId(record.value(QStringLiteral("file_id"))).has_value();
}

// An empty record reads "Unnamed file" and "Edited by Unknown • 0m ago". Both texts go into one
// arg call, so a name that contains "%2" is not taken for a placeholder.
RecordRow describe(const QJsonObject& record)
{
    using namespace record_fields;
    return {.title = shownText(record, QStringLiteral("filename"), QStringLiteral("Unnamed file")),
            .subtitle = QStringLiteral("Edited by %1 • %2m ago")
                            .arg(shownText(record, QStringLiteral("locked_by_name"), QStringLiteral("Unknown")),
                                 shownText(record, QStringLiteral("duration_minutes"), QStringLiteral("0")))};
}

} // namespace

LocksTab::LocksTab(QWidget* parent)
    : QWidget(parent), _model(new RecordListModel(describe, QStringLiteral("file_id"), this)),
      _panel(new RecordListPanel(QStringLiteral("locks"), QStringLiteral("Locked files"),
                                 QStringLiteral("No active locks"), *this))
{
    setObjectName(QStringLiteral("locksTab"));
    _panel->addRowAction({.objectName = QStringLiteral("breakLockButton"),
                       .icon = QStringLiteral("lock_open"),
                       .color = palette::danger,
                       .nameFormat = QStringLiteral("Break lock on %1"),
                       .toolTip = QStringLiteral("Break Lock"),
                       .key = QKeySequence(Qt::Key_Delete),
                       .enabled = hasIntegerFileId});
    // Set after the row action is added, because actionsWidth() is read once here for the room the
    // card leaves at its end.
    _panel->view()->setItemDelegate(new CardDelegate({.leadingFill = QColor::fromRgba(palette::paleYellow),
                                                      .leadingInk = QColor::fromRgba(palette::warning),
                                                      .leadingIcon = QStringLiteral("lock"),
                                                      .trailingWidth = _panel->actionsWidth()},
                                                     _panel));
    _panel->setModel(_model);
    // The action's index is ignored, as the tab adds just one. The id is read again, so a record
    // without a usable one emits nothing.
    connect(_panel, &RecordListPanel::actionTriggered, this, [this](int, const QJsonObject& record) {
        if (const std::optional<qint64> id = record_fields::integerId(record.value(QStringLiteral("file_id"))))
            emit breakLockRequested(*id);
    });
}

void LocksTab::setRecords(const QJsonArray& locks)
{
    _model->setRecords(locks);
}
