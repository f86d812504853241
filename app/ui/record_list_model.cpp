#include "record_list_model.h"

RecordListModel::RecordListModel(Describe describe, QString keyField, QObject* parent)
    : QAbstractListModel(parent), _describe(std::move(describe)), _keyField(std::move(keyField))
{
}

void RecordListModel::setRecords(const QJsonArray& records)
{
    beginResetModel();
    _records.clear();
    _records.reserve(records.size());
    // Entries that are not objects have no fields to show; they read as empty records.
    for (const QJsonValue& record : records)
        _records.push_back(record.toObject());
    endResetModel();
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
    case RecordRole:
        return record;
    case KeyRole:
        return _keyField.isEmpty() ? QVariant() : record.value(_keyField).toVariant();
    case Qt::DisplayRole:
        return _describe(record).title;
    case SubtitleRole:
        return _describe(record).subtitle;
    case BadgeRole:
        return _describe(record).badge;
    case Qt::ForegroundRole: {
        const QColor color = _describe(record).color;
        return color.isValid() ? QVariant(color) : QVariant();
    }
    case Qt::AccessibleTextRole: {
        // What a screen reader says for the row: everything it shows, in reading order.
        const RecordRow row = _describe(record);
        QStringList parts{row.title};
        for (const QString& part : {row.subtitle, row.badge})
            if (!part.isEmpty())
                parts << part;
        return parts.join(QStringLiteral(", "));
    }
    default:
        return {};
    }
}
