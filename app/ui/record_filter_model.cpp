#include "record_filter_model.h"

#include "record_list_model.h"

RecordFilterModel::RecordFilterModel(Accept accept, QObject* parent)
    : QSortFilterProxyModel(parent), _accept(std::move(accept))
{
}

bool RecordFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    return _accept(index.data(RecordListModel::RecordRole).toJsonObject());
}
