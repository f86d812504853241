#pragma once

#include <QJsonArray>
#include <QWidget>

class RecordListModel;
class RecordListPanel;

// The latest activity-log entries, one line each, coloured by kind.
class LogsTab : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogsTab)
public:
    explicit LogsTab(QWidget* parent = nullptr);

    void setRecords(const QJsonArray& logs);

private:
    RecordListModel* _model;
    RecordListPanel* _panel;
};
