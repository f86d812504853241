#pragma once

#include <QSortFilterProxyModel>

#include <vector>

// The rows of a record list whose shown texts (title, subtitle and badge) contain the
// find text, ignoring case and accents; in their order.
class RecordFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordFilterModel)
public:
    explicit RecordFilterModel(QObject* parent = nullptr);

    // While finding, the rows' texts are kept folded, so that a keystroke only compares;
    // the end of finding gives all the rows back.
    void setFinding(bool finding);
    // Empty: every row. Finds from now on, in one change of layout.
    void setFindText(const QString& text);

    void setSourceModel(QAbstractItemModel* source) override;

    // The text as the find compares it: decomposed, without its accents, case-folded.
    static QString folded(const QString& text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    // Reads the source's rows again once they have changed.
    void refresh() const;

    bool _finding = false;
    QString _findText; // folded
    // Per source row, filled when first needed after the rows change.
    mutable bool _stale = true;
    // The rows' folded texts end to end; row n's ends at _textEnds[n].
    mutable QString _texts;
    mutable std::vector<qsizetype> _textEnds;
};
