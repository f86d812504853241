#pragma once

#include <QJsonArray>
#include <QWidget>

class RecordListModel;
class RecordListPanel;

// The sign-ups that wait for the administrator's decision, each with approve and deny.
class ApprovalsTab : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ApprovalsTab)
public:
    explicit ApprovalsTab(QWidget* parent = nullptr);

    // Replaces the rows whole; the scroll position and the selected row stay where they can.
    void setRecords(const QJsonArray& pendingUsers);

signals:
    void approveRequested(qint64 id);
    void denyRequested(qint64 id);

private:
    RecordListModel* _model;
    RecordListPanel* _panel;
};
