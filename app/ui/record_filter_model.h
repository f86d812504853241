#pragma once

#include <QJsonObject>
#include <QSortFilterProxyModel>

#include <functional>

// The rows of a record list whose record passes a test, in their order.
class RecordFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordFilterModel)
public:
    using Accept = std::function<bool(const QJsonObject&)>;

    explicit RecordFilterModel(Accept accept, QObject* parent = nullptr);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    const Accept _accept;
};
