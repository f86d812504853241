#include "logs_tab.h"

#include "log_line_delegate.h"
#include "record_fields.h"
#include "ui/palette.h"
#include "ui/record_list_model.h"
#include "ui/record_list_panel.h"

#include <QListView>

namespace {

// "HH:MM:SS" out of "YYYY-MM-DD HH:MM:SS" (or with a T between). A text too short to
// hold a date before the time is shown whole.
QString timeText(const QJsonObject& record)
{
    const QString stamp = record_fields::shownText(record, QStringLiteral("timestamp"), QString());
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

RecordRow describe(const QJsonObject& record)
{
    return {.title = QStringLiteral("[%1]").arg(timeText(record)),
            .subtitle = record_fields::shownText(record, QStringLiteral("description"), QString()),
            .color = entryColor(record)};
}

} // namespace

LogsTab::LogsTab(QWidget* parent)
    : QWidget(parent), _model(new RecordListModel(describe, QStringLiteral("id"), this)),
      _panel(new RecordListPanel(QStringLiteral("logs"), QStringLiteral("Activity log"),
                                 QStringLiteral("No logs"), *this))
{
    setObjectName(QStringLiteral("logsTab"));
    // Descriptions wrap, so each line has its own height and follows the list's width.
    // Lines are measured a batch at a time, so a long log never holds up the screen.
    QListView* view = _panel->view();
    view->setUniformItemSizes(false);
    view->setResizeMode(QListView::Adjust);
    view->setLayoutMode(QListView::Batched);
    view->setBatchSize(200);
    view->setItemDelegate(new LogLineDelegate(*view));
    _panel->setModel(_model);
}

void LogsTab::setRecords(const QJsonArray& logs)
{
    _model->setRecords(logs);
}
