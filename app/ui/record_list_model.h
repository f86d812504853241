#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <vector>

// What one row of a record list shows.
struct RecordRow {
    QString title = {};
    QString subtitle = {};
    QString badge = {}; // empty: no badge
    QColor color = {}; // the row's own text colour; invalid: the delegate's
};

// A list of hub records, one row each, in the order given, but for those it does not
// list. A reload replaces the rows whole; each row's texts come from the describing
// function when asked for, so a list of any length costs one record per row and
// nothing more.
class RecordListModel : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordListModel)
public:
    enum Role {
        SubtitleRole = Qt::UserRole + 1,
        BadgeRole,
        RecordRole, // the record as a QJsonObject
        KeyRole, // the value of the record's key field, for finding it again after a reload
    };

    using Describe = std::function<RecordRow(const QJsonObject&)>;
    using Listed = std::function<bool(const QJsonObject&)>;

    // keyField names the field that tells one record from another; empty: none does.
    // listed picks the records that get a row; empty: all do.
    RecordListModel(Describe describe, QString keyField, Listed listed = {}, QObject* parent = nullptr);

    // The rows' texts as they are now, for reading on another thread: it holds its own
    // share of the records and of the describing function.
    class ShownRows {
    public:
        size_t size() const { return _records.size(); }
        // Cut as the row shows them.
        RecordRow at(size_t row) const;

    private:
        friend RecordListModel;
        std::vector<QJsonObject> _records;
        Describe _describe;
    };

    void setRecords(const QJsonArray& records);
    ShownRows shownRows() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const Describe _describe;
    const QString _keyField;
    const Listed _listed;
    std::vector<QJsonObject> _records;
};
