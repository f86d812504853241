#include "users_tab.h"

#include "record_fields.h"
#include "ui/record_filter_model.h"
#include "ui/record_list_model.h"
#include "ui/record_list_panel.h"

namespace {

RecordRow describe(const QJsonObject& record)
{
    using namespace record_fields;
    return {.title = personName(record),
            .subtitle = QStringLiteral("%1%2 files")
                            .arg(handlePrefix(record), shownText(record, QStringLiteral("file_count"), QStringLiteral("0")))};
}

// Administrators are not listed, so they can never be deleted from here.
bool isListed(const QJsonObject& record)
{
    return record.value(QStringLiteral("role")) != QJsonValue(QStringLiteral("admin"));
}

} // namespace

UsersTab::UsersTab(QWidget* parent)
    : QWidget(parent), _model(new RecordListModel(describe, QStringLiteral("id"), this)),
      _panel(new RecordListPanel(QStringLiteral("users"), QStringLiteral("No users"), *this))
{
    setObjectName(QStringLiteral("usersTab"));
    auto* listed = new RecordFilterModel(isListed, this);
    listed->setSourceModel(_model);
    _panel->setModel(listed);
}

void UsersTab::setRecords(const QJsonArray& users)
{
    _model->setRecords(users);
}
