#include "record_filter_model.h"

#include "record_list_model.h"

#include <algorithm>

RecordFilterModel::RecordFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {}

void RecordFilterModel::setSourceModel(QAbstractItemModel* source)
{
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    // Connected ahead of the base class, so the rows are read again before it filters them.
    const auto markStale = [this] { _stale = true; };
    if (source) {
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this, markStale);
        connect(source, &QAbstractItemModel::modelReset, this, markStale);
        connect(source, &QAbstractItemModel::rowsInserted, this, markStale);
        connect(source, &QAbstractItemModel::rowsRemoved, this, markStale);
        connect(source, &QAbstractItemModel::rowsMoved, this, markStale);
        connect(source, &QAbstractItemModel::dataChanged, this, markStale);
        connect(source, &QAbstractItemModel::layoutChanged, this, markStale);
    }
    _stale = true;
    QSortFilterProxyModel::setSourceModel(source);
}

void RecordFilterModel::setFinding(bool finding)
{
    if (finding == _finding)
        return;
    if (finding) {
        _finding = true;
        _stale = true;
        refresh();
        return;
    }
    setFindText(QString());
    _finding = false;
    _texts = QString();
    _textEnds = {};
}

void RecordFilterModel::setFindText(const QString& text)
{
    QString find = folded(text);
    if (find == _findText)
        return;
    _findText = std::move(find);
    setFinding(true);
    // A change of layout, where filtering again would send a removal and an insertion
    // for every run of rows, which is slow on a long list.
    invalidate();
}

QString RecordFilterModel::folded(const QString& text)
{
    // Most texts are plain ASCII, which has nothing to decompose.
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    QString decomposed = ascii ? text : text.normalized(QString::NormalizationForm_D);
    if (!ascii)
        decomposed.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    return std::move(decomposed).toCaseFolded();
}

bool RecordFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (sourceParent.isValid() || sourceRow < 0)
        return false;
    if (_findText.isEmpty())
        return true;
    refresh();
    if (size_t(sourceRow) >= _textEnds.size())
        return false;
    const qsizetype begin = sourceRow == 0 ? 0 : _textEnds[size_t(sourceRow) - 1];
    return QStringView(_texts).sliced(begin, _textEnds[size_t(sourceRow)] - begin).contains(_findText);
}

void RecordFilterModel::refresh() const
{
    if (!_stale)
        return;
    _stale = false;
    _texts.clear();
    _textEnds.clear();
    if (!_finding)
        return;
    const QAbstractItemModel* source = sourceModel();
    const int rows = source ? source->rowCount() : 0;
    _textEnds.reserve(size_t(rows));
    for (int row = 0; row < rows; ++row) {
        // Each row's texts end at its entry of _textEnds, so a match cannot run into the next row.
        _texts += folded(source->index(row, 0).data(RecordListModel::FindTextRole).toString());
        _textEnds.push_back(_texts.size());
    }
}
