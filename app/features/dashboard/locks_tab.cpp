#include "locks_tab.h"

#include "record_fields.h"
#include "ui/record_list_model.h"
#include "ui/record_list_panel.h"

namespace {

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
      _panel(new RecordListPanel(QStringLiteral("locks"), QStringLiteral("No active locks"), *this))
{
    setObjectName(QStringLiteral("locksTab"));
    _panel->setModel(_model);
}

void LocksTab::setRecords(const QJsonArray& locks)
{
    _model->setRecords(locks);
}
