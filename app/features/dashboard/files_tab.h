#pragma once

#include <QJsonArray>
#include <QWidget>

class RecordListModel;
class RecordListPanel;

// Every shared file with its owner, size and lock state.
class FilesTab : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FilesTab)
public:
    explicit FilesTab(QWidget* parent = nullptr);

    void setRecords(const QJsonArray& files);

    // "512 B", "1.5 KB", "2.0 MB", "5.0 GB": tenths rounded to the nearest, a half up.
    static QString _formatSize(qint64 bytes);

private:
    RecordListModel* _model;
    RecordListPanel* _panel;
};
