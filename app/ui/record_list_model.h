#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QString>
#include <QVariant>

#include <memory>

// What one row of a record list shows.
struct RecordRow {
    QString title = {};
    QString subtitle = {};
    QString badge = {}; // empty: no badge
    QColor color = {}; // the row's own text colour; invalid: the delegate's
};

// The records a list shows, one row each, in their order. Made once and never changed,
// so a model adopts a new list whole and another thread may read it too.
class RecordRows {
public:
    RecordRows() = default;
    RecordRows(const RecordRows&) = delete;
    RecordRows& operator=(const RecordRows&) = delete;
    virtual ~RecordRows() = default;

    virtual int size() const = 0;
    virtual RecordRow row(int index) const = 0;
    // What the row's actions send, ready to stand as one path segment; empty: nothing.
    virtual QString id(int index) const = 0;
    // What tells the record from the others across a reload; invalid: nothing does.
    virtual QVariant key(int index) const = 0;
};

// A list of records, one row each, in the order given. A reload replaces the rows
// whole, taking a share of the new list; each row's texts are made when asked for, so
// a list of any length costs nothing per row here.
class RecordListModel : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordListModel)
public:
    enum Role {
        SubtitleRole = Qt::UserRole + 1,
        BadgeRole,
        IdRole, // RecordRows::id; empty: the row's actions have nothing to send
        KeyRole, // RecordRows::key, for finding the record again after a reload
    };

    explicit RecordListModel(QObject* parent = nullptr);

    // The rows' texts as they are now, for reading on another thread.
    class ShownRows {
    public:
        size_t size() const { return _rows ? size_t(_rows->size()) : 0; }
        // Cut as the row shows them.
        RecordRow at(size_t row) const;

    private:
        friend RecordListModel;
        std::shared_ptr<const RecordRows> _rows;
    };

    // None: no rows.
    void setRows(std::shared_ptr<const RecordRows> rows);
    ShownRows shownRows() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::shared_ptr<const RecordRows> _rows;
};
