#include "record_filter_model.h"

#include "record_list_model.h"

#include "core/constants.h"
#include "core/thread_handoff.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

namespace {

// Stops once another fold has begun: at 100,000 rows a fold takes a while, and a list
// that reloads often would otherwise keep workers busy with rows long gone.
constexpr size_t kRowsBetweenChecks = 1024;
// A short list is folded at once, in well under a frame even for the longest texts a row
// shows, so that a reload while finding never shows an empty list in between.
constexpr size_t kRowsFoldedAtOnce = 256;

} // namespace

RecordFilterModel::RecordFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {}

void RecordFilterModel::setSourceModel(QAbstractItemModel* source)
{
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    // Connected ahead of the base class, so the old texts are gone before it filters the new rows.
    const auto rowsChanged = [this] {
        if (_finding)
            fold();
    };
    if (source) {
        connect(source, &QAbstractItemModel::modelReset, this, rowsChanged);
        connect(source, &QAbstractItemModel::rowsInserted, this, rowsChanged);
        connect(source, &QAbstractItemModel::rowsRemoved, this, rowsChanged);
        connect(source, &QAbstractItemModel::rowsMoved, this, rowsChanged);
        connect(source, &QAbstractItemModel::dataChanged, this, rowsChanged);
        connect(source, &QAbstractItemModel::layoutChanged, this, rowsChanged);
    }
    QSortFilterProxyModel::setSourceModel(source);
    if (_finding)
        refold();
}

void RecordFilterModel::setFinding(bool finding)
{
    if (finding == _finding)
        return;
    _finding = finding;
    if (finding) {
        refold();
        return;
    }
    ++*_generation;
    _folded.reset();
    if (!_find.isEmpty()) {
        _find = TextFinder();
        invalidate();
    }
}

void RecordFilterModel::setFindText(const QString& text)
{
    TextFinder find(foldedForFind(text.left(constants::kFindTextMaxLength)));
    if (find.pattern() == _find.pattern())
        return;
    _find = std::move(find);
    // Folding: the fold's end applies the text typed by then. An empty find needs no texts.
    // A change of layout, where filtering again would send a removal and an insertion
    // for every run of rows, which is slow on a long list.
    if (!isFolding() || _find.isEmpty())
        invalidate();
}

void RecordFilterModel::refold()
{
    fold();
    if (!isFolding() && !_find.isEmpty())
        invalidate();
}

bool RecordFilterModel::isFolding() const
{
    return _finding && !_folded;
}

void RecordFilterModel::fold()
{
    const quint64 generation = ++*_generation;
    _folded.reset();
    const auto* source = qobject_cast<const RecordListModel*>(sourceModel());
    RecordListModel::ShownRows rows = source ? source->shownRows() : RecordListModel::ShownRows();
    if (rows.size() <= kRowsFoldedAtOnce) {
        // In before the base class filters the changed rows.
        _folded = folded(rows, *_generation, generation);
        return;
    }
    // What the worker made, read here once `done` has finished.
    struct Job {
        QPromise<void> done;
        std::shared_ptr<const Folded> folded;
    };
    const auto job = std::make_shared<Job>();
    job->done.start();
    // The watcher is this model's child: a fold that ends after the model is gone finds
    // no one to tell (Qt 6.4's context continuation asserts on a destroyed context).
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, job, generation] {
        watcher->deleteLater();
        thread_handoff::takeOver();
        foldDone(generation, std::move(job->folded));
    });
    watcher->setFuture(job->done.future());
    std::function<void()> fold = [job, rows = std::move(rows), latest = _generation, generation] {
        thread_handoff::takeOver();
        job->folded = folded(rows, *latest, generation);
        thread_handoff::handOff();
        job->done.finish();
    };
    thread_handoff::handOff();
    QThreadPool::globalInstance()->start(std::move(fold));
}

std::shared_ptr<const RecordFilterModel::Folded> RecordFilterModel::folded(const RecordListModel::ShownRows& rows,
                                                                           const std::atomic<quint64>& latest,
                                                                           quint64 generation)
{
    auto folded = std::make_shared<Folded>();
    folded->ends.reserve(rows.size());
    for (size_t row = 0; row < rows.size(); ++row) {
        if (row % kRowsBetweenChecks == 0 && latest != generation)
            return nullptr;
        const RecordRow shown = rows.at(row);
        // The line breaks keep a find from matching across two texts.
        for (const QString* text : {&shown.title, &shown.subtitle, &shown.badge})
            folded->texts += foldedForFind(*text) + QLatin1Char('\n');
        folded->ends.push_back(folded->texts.size());
    }
    return folded;
}

void RecordFilterModel::foldDone(quint64 generation, std::shared_ptr<const Folded> folded)
{
    if (!folded || generation != *_generation)
        return;
    _folded = std::move(folded);
    if (!_find.isEmpty())
        invalidate();
}

bool RecordFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (sourceParent.isValid() || sourceRow < 0)
        return false;
    if (!_finding || _find.isEmpty())
        return true;
    if (!_folded || size_t(sourceRow) >= _folded->ends.size())
        return false;
    const qsizetype begin = sourceRow == 0 ? 0 : _folded->ends[size_t(sourceRow) - 1];
    return _find.foundIn(QStringView(_folded->texts).sliced(begin, _folded->ends[size_t(sourceRow)] - begin));
}
