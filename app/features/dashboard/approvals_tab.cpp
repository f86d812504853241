#include "approvals_tab.h"

#include "record_fields.h"
#include "ui/record_list_model.h"
#include "ui/record_list_panel.h"

namespace {

RecordRow describe(const QJsonObject& record)
{
    using namespace record_fields;
    return {.title = personName(record),
            .subtitle = handlePrefix(record) + shownText(record, QStringLiteral("created_at"), QString())};
}

} // namespace

ApprovalsTab::ApprovalsTab(QWidget* parent)
    : QWidget(parent), _model(new RecordListModel(describe, QStringLiteral("id"), this)),
      _panel(new RecordListPanel(QStringLiteral("approvals"), QStringLiteral("No pending approvals"), *this))
{
    setObjectName(QStringLiteral("approvalsTab"));
    _panel->setEmptyMark(QStringLiteral("✅"));
    _panel->setModel(_model);
}

void ApprovalsTab::setRecords(const QJsonArray& pendingUsers)
{
    _model->setRecords(pendingUsers);
}
