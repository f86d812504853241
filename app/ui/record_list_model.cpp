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

RecordListModel::RecordListModel(Describe describe, QString keyField, Listed listed, QObject* parent)
    : QAbstractListModel(parent), _describe(std::move(describe)), _keyField(std::move(keyField)),
      _listed(std::move(listed))
{
}

void RecordListModel::setRecords(const QJsonArray& records)
{
    beginResetModel();
    _records.clear();
    _records.reserve(records.size());
    // Entries that are not objects have no fields to show; they read as empty records.
    for (const QJsonValue& value : records) {
        QJsonObject record = value.toObject();
        if (!_listed || _listed(record))
            _records.push_back(std::move(record));
    }
    endResetModel();
}

RecordListModel::ShownRows RecordListModel::shownRows() const
{
    ShownRows rows;
    rows._records = _records;
    rows._describe = _describe;
    return rows;
}

RecordRow RecordListModel::ShownRows::at(size_t row) const
{
    RecordRow shown = _describe(_records[row]);
    for (QString* text : {&shown.title, &shown.subtitle, &shown.badge})
        *text = bounded(std::move(*text));
    return shown;
}

int RecordListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(_records.size());
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QJsonObject& record = _records[size_t(index.row())];
    switch (role) {
    case RecordRole: return record;
    case KeyRole: return _keyField.isEmpty() ? QVariant() : record.value(_keyField).toVariant();
    case Qt::DisplayRole: return bounded(_describe(record).title);
    case SubtitleRole: return bounded(_describe(record).subtitle);
    case BadgeRole: return bounded(_describe(record).badge);
    case Qt::ForegroundRole: {
        const QColor color = _describe(record).color;
        return color.isValid() ? QVariant(color) : QVariant();
    }
    case Qt::AccessibleTextRole: {
        // What a screen reader says for the row: everything it shows, in reading order.
        const RecordRow row = _describe(record);
        QStringList parts;
        for (const QString& part : {row.title, row.subtitle, row.badge})
            if (!part.isEmpty())
                parts << bounded(part);
        return parts.join(QStringLiteral(", "));
    }
    default: return {};
    }
}
