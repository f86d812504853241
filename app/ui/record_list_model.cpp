/*
 * Serves a shared, unchanging list of records to views through model roles, and to a worker
 * through ShownRows. Both ways make a row's texts on request and cut them with bounded, so a find
 * compares the same texts that the views get.
 */
#include "record_list_model.h"

#include "core/shown_text.h"

namespace {

// A row shows at most this much of any one text; a hub's record may be of any length.
constexpr qsizetype kMaxShown = 1000;

QString bounded(QString text)
{
    return cutText(std::move(text), kMaxShown);
}

} // namespace

RecordListModel::RecordListModel(QObject* parent) : QAbstractListModel(parent) {}

void RecordListModel::setRows(std::shared_ptr<const RecordRows> rows)
{
    // The pointer changes between begin and end, so whoever hears of the coming reset can still
    // read the old rows, as RecordListPanel::keepPlace does.
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}

RecordListModel::ShownRows RecordListModel::shownRows() const
{
    ShownRows rows;
    // A share of the list: it stays alive for its reader after setRows has replaced it here.
    rows._rows = _rows;
    return rows;
}

RecordRow RecordListModel::ShownRows::at(size_t row) const
{
    // The row must be below size(), which is 0 when _rows is null.
    RecordRow shown = _rows->row(int(row));
    for (QString* text : {&shown.title, &shown.subtitle, &shown.badge})
        *text = bounded(std::move(*text));
    return shown;
}

int RecordListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !_rows ? 0 : _rows->size();
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const
{
    // An index that passes lies within rowCount, so _rows is not null below.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    switch (role) {
    case IdRole: return _rows->id(row);
    case KeyRole: return _rows->key(row);
    case Qt::DisplayRole: return bounded(_rows->row(row).title);
    case SubtitleRole: return bounded(_rows->row(row).subtitle);
    case BadgeRole: return bounded(_rows->row(row).badge);
    case Qt::ForegroundRole: {
        const QColor color = _rows->row(row).color;
        return color.isValid() ? QVariant(color) : QVariant();
    }
    case Qt::AccessibleTextRole: {
        // What a screen reader says for the row: everything it shows, in reading order.
        const RecordRow shown = _rows->row(row);
        QStringList parts;
        for (const QString& part : {shown.title, shown.subtitle, shown.badge})
            if (!part.isEmpty())
                parts << bounded(part);
        return parts.join(QStringLiteral(", "));
    }
    default: return {};
    }
}
