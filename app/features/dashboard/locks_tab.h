#pragma once

#include <QJsonArray>
#include <QWidget>

class RecordListModel;
class RecordListPanel;

// The files locked for editing, each with a way to break its lock.
class LocksTab : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocksTab)
public:
    explicit LocksTab(QWidget* parent = nullptr);

    void setRecords(const QJsonArray& locks);

signals:
    void breakLockRequested(qint64 fileId);

private:
    RecordListModel* _model;
    RecordListPanel* _panel;
};
