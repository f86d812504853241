#include "record_tab.h"

#include "record_fields.h"
#include "ui/record_list_panel.h"
#include "ui/row_action_overlay.h"

#include <QListView>

RecordTab::RecordTab(TabDescription description, QWidget* parent)
    : QWidget(parent), _idField(description.idField), _idKind(description.idKind),
      _model(new RecordListModel(std::move(description.describe), description.idField, std::move(description.listed),
                                 this)),
      _panel(new RecordListPanel(description.name, description.listName, description.emptyText, *this))
{
    setObjectName(description.name + QStringLiteral("Tab"));
    _panel->setEmptyMark(description.emptyMark);
    RowActionOverlay* actions = _panel->actions();
    for (RowAction& action : description.actions) {
        action.enabled = [this](const QJsonObject& record) { return idOf(record).has_value(); };
        actions->addAction(std::move(action));
    }
    QListView* view = _panel->view();
    if (description.ownDelegate) {
        // Such rows wrap, so each has its own height and follows the list's width. They
        // are measured a batch at a time, so a long list never holds up the screen.
        view->setUniformItemSizes(false);
        view->setResizeMode(QListView::Adjust);
        view->setLayoutMode(QListView::Batched);
        view->setBatchSize(200);
        view->setItemDelegate(description.ownDelegate(*view));
    } else {
        description.card.trailingWidth = actions->actionsWidth();
        view->setItemDelegate(new CardDelegate(description.card, _panel));
    }
    _panel->setModel(_model);
    connect(actions, &RowActionOverlay::actionTriggered, this,
            [this](int action, const QJsonObject& record, const QString& title) {
                if (const std::optional<QString> id = idOf(record))
                    emit actionRequested(action, *id, title);
            });
}

void RecordTab::setRecords(const QJsonArray& records)
{
    _model->setRecords(records);
}

void RecordTab::setBottomInset(int pixels)
{
    _panel->setBottomInset(pixels);
}

QList<QWidget*> RecordTab::focusOrder() const
{
    return {_panel->view()};
}

std::optional<QString> RecordTab::idOf(const QJsonObject& record) const
{
    const QJsonValue value = record.value(_idField);
    if (_idKind == RecordId::PathSegment)
        return record_fields::pathSegment(value);
    if (const std::optional<qint64> id = record_fields::integerId(value))
        return QString::number(*id);
    return std::nullopt;
}
