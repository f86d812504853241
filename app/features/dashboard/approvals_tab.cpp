/*
 * Lists pending sign-ups with an approve and a deny action on each row. Records enter through
 * setRecords() and are turned into row texts by describe(); a triggered action leaves as a signal
 * carrying the record's integer id. The tab changes no record itself, so a decided sign-up stays
 * listed until its owner passes a new array.
 */
#include "approvals_tab.h"

#include "record_fields.h"
#include "ui/card_delegate.h"
#include "ui/palette.h"
#include "ui/record_list_model.h"
#include "ui/record_list_panel.h"

#include <QListView>

namespace {

// The values must follow the order of the addRowAction() calls, as the handler tells the actions
// apart by number.
enum Action { Approve, Deny };

// Enables both actions, so a record whose id is missing or not an integer is still listed but
// cannot be decided.
bool hasIntegerId(const QJsonObject& record)
{
    return record_fields::integerId(record.value(QStringLiteral("id"))).has_value();
}

RecordRow describe(const QJsonObject& record)
{
    using namespace record_fields;
    return {.title = personName(record),
            .subtitle = handlePrefix(record) + shownText(record, QStringLiteral("created_at"), QString())};
}

} // namespace

ApprovalsTab::ApprovalsTab(QWidget* parent)
    : QWidget(parent), _model(new RecordListModel(describe, QStringLiteral("id"), this)),
      _panel(new RecordListPanel(QStringLiteral("approvals"), QStringLiteral("Pending sign-ups"),
                                 QStringLiteral("No pending approvals"), *this))
{
    setObjectName(QStringLiteral("approvalsTab"));
    _panel->setEmptyMark(QStringLiteral("✅"));
    _panel->addRowAction({.objectName = QStringLiteral("approveButton"),
                       .icon = QStringLiteral("check_circle"),
                       .color = palette::success,
                       .nameFormat = QStringLiteral("Approve %1"),
                       .key = QKeySequence(Qt::Key_Return),
                       .enabled = hasIntegerId});
    _panel->addRowAction({.objectName = QStringLiteral("denyButton"),
                       .icon = QStringLiteral("cancel"),
                       .color = palette::danger,
                       .nameFormat = QStringLiteral("Deny %1"),
                       .key = QKeySequence(Qt::Key_Delete),
                       .enabled = hasIntegerId});
    // Built after both actions are added, because the width reserved at the row's end is read from
    // the panel here.
    _panel->view()->setItemDelegate(new CardDelegate(
        {.leadingFill = palette::withOpacity(palette::warning, 0.2),
         .leadingInk = QColor::fromRgba(palette::warning),
         .titleWeight = QFont::DemiBold,
         .trailingWidth = _panel->actionsWidth()},
        _panel));
    _panel->setModel(_model);
    connect(_panel, &RecordListPanel::actionTriggered, this, [this](int action, const QJsonObject& record) {
        // The id is read again from the record that came with the signal; without an integer id
        // nothing is emitted.
        const std::optional<qint64> id = record_fields::integerId(record.value(QStringLiteral("id")));
        if (!id)
            return;
        if (action == Approve)
            emit approveRequested(*id);
        else
            emit denyRequested(*id);
    });
}

void ApprovalsTab::setRecords(const QJsonArray& pendingUsers)
{
    _model->setRecords(pendingUsers);
}
