#pragma once

#include <QJsonArray>
#include <QWidget>

class RecordListModel;
class RecordListPanel;

// The registered users other than administrators, each with delete.
class UsersTab : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UsersTab)
public:
    explicit UsersTab(QWidget* parent = nullptr);

    // All users as the hub lists them; entries whose "role" is "admin" are not shown.
    void setRecords(const QJsonArray& users);

signals:
    // id is ready to stand as one path segment; displayName is the name the row shows.
    void deleteRequested(QString id, QString displayName);

private:
    RecordListModel* _model;
    RecordListPanel* _panel;
};
