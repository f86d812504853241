/*
 * Shows the users as cards with a delete button and reports a press as a signal; it deletes
 * nothing itself. Records go into the model, pass a filter that drops administrators, and reach
 * the panel's list from there. A press comes back from the panel with the record, out of which the
 * id is taken and encoded.
 */
#include "users_tab.h"

#include "record_fields.h"
#include "ui/card_delegate.h"
#include "ui/palette.h"
#include "ui/record_filter_model.h"
#include "ui/record_list_model.h"
#include "ui/record_list_panel.h"

#include <QListView>

namespace {

// The same test that the press handler applies, so a row whose id cannot be sent has its button
// disabled.
bool hasPathId(const QJsonObject& record)
{
    return record_fields::pathSegment(record.value(QStringLiteral("id"))).has_value();
}

RecordRow describe(const QJsonObject& record)
{
    using namespace record_fields;
    const QString fileCount = shownText(record, QStringLiteral("file_count"), QStringLiteral("0"));
    // One arg() call fills both places, so a "%2" inside a user's handle is not replaced.
    return {.title = personName(record), .subtitle = QStringLiteral("%1%2 files").arg(handlePrefix(record), fileCount)};
}

// Administrators are not listed, so they can never be deleted from here.
bool isListed(const QJsonObject& record)
{
    // A record without a role, or with one of another type, compares unequal and is listed.
    return record.value(QStringLiteral("role")) != QJsonValue(QStringLiteral("admin"));
}

} // namespace

UsersTab::UsersTab(QWidget* parent)
    : QWidget(parent), _model(new RecordListModel(describe, QStringLiteral("id"), this)),
      _panel(new RecordListPanel(QStringLiteral("users"), QStringLiteral("Users"),
                                 QStringLiteral("No users"), *this))
{
    setObjectName(QStringLiteral("usersTab"));
    auto* listed = new RecordFilterModel(isListed, this);
    listed->setSourceModel(_model);
    _panel->addRowAction({.objectName = QStringLiteral("deleteUserButton"),
                       .icon = QStringLiteral("delete"),
                       .color = palette::danger,
                       .nameFormat = QStringLiteral("Delete %1"),
                       .key = QKeySequence(Qt::Key_Delete),
                       .enabled = hasPathId});
    // The action is added before this, so that actionsWidth() is asked with the button in place. A
    // view does not take ownership of its delegate, hence the panel is passed along.
    _panel->view()->setItemDelegate(new CardDelegate({.leadingFill = palette::withOpacity(palette::accent, 0.2),
                                                      .leadingInk = QColor::fromRgba(palette::accent),
                                                      .trailingWidth = _panel->actionsWidth()},
                                                     _panel));
    _panel->setModel(listed);
    // The confirmation names the user as the row shows them: one line, cut.
    connect(_panel, &RecordListPanel::actionTriggered, this, [this](int, const QJsonObject& record, const QString& title) {
        // The id is optional and is read only when present; without one no signal is sent.
        if (const std::optional<QString> id = record_fields::pathSegment(record.value(QStringLiteral("id"))))
            emit deleteRequested(*id, title);
    });
}

void UsersTab::setRecords(const QJsonArray& users)
{
    // The filter follows the model's changes by itself, so nothing else has to be refreshed here.
    _model->setRecords(users);
}
