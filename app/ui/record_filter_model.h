#pragma once

#include "record_list_model.h"

#include "core/find_text.h"

#include <QSortFilterProxyModel>

#include <atomic>
#include <memory>
#include <vector>

// The rows of a record list whose shown texts (title, subtitle and badge) contain the
// find text, ignoring case and accents; in their order. The source is a RecordListModel.
class RecordFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordFilterModel)
public:
    explicit RecordFilterModel(QObject* parent = nullptr);

    // While finding, the rows' texts are kept folded, so that a keystroke only compares.
    // They are read and folded on a worker, again whenever the rows change; until that
    // is done the rows stay as they were and, after a change of rows, none is shown
    // for a non-empty find. A short list's are folded at once. The end of finding gives all the rows back.
    void setFinding(bool finding);
    // Empty: every row. Finds from now on (or once the fold is in), in one change of
    // layout; only the first kFindTextMaxLength characters count.
    void setFindText(const QString& text);
    // Finding, and the rows' texts not yet folded.
    bool isFolding() const;

    void setSourceModel(QAbstractItemModel* source) override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    // The rows' folded texts end to end; row n's ends at ends[n].
    struct Folded {
        QString texts;
        std::vector<qsizetype> ends;
    };

    // Starts reading and folding the source's rows as they are now; an earlier fold
    // still under way stops. A short list is folded at once, without filtering again.
    void fold();
    // fold, and filter again when that was at once.
    void refold();
    // The rows' texts folded; null when a later fold began meanwhile.
    static std::shared_ptr<const Folded> folded(const RecordListModel::ShownRows& rows,
                                                const std::atomic<quint64>& latest, quint64 generation);
    void foldDone(quint64 generation, std::shared_ptr<const Folded> folded);

    bool _finding = false;
    TextFinder _find; // of the folded find text
    std::shared_ptr<const Folded> _folded; // none while folding or not finding
    // Counts the folds begun; a fold that is no longer the latest stops and is dropped.
    const std::shared_ptr<std::atomic<quint64>> _generation = std::make_shared<std::atomic<quint64>>(0);
};
