#pragma once

#include <QList>
#include <QModelIndex>
#include <QVariant>
#include <QWidget>

class QAbstractItemModel;
class QLabel;
class QListView;
class QStackedLayout;
class RowActionOverlay;

// A list of records, or a centred text in its place while the list has no rows, with
// the rows' actions laid over the list. Child names: "<name>List" for the list view,
// "<name>Empty" for the text; listName is what a screen reader calls the list. A reload
// of the model keeps the scroll position and selects the same record again; when that
// record is gone, the row in its place becomes current but is not selected. While the
// model leaves out every row, the text says that nothing matched.
class RecordListPanel : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordListPanel)
public:
    RecordListPanel(const QString& name, const QString& listName, const QString& emptyText, QWidget* parent);

    // A large mark shown above the empty text.
    void setEmptyMark(const QString& mark);
    // The panel does not take the model; it follows its rows. Rows carry their key in
    // RecordListModel::KeyRole.
    void setModel(QAbstractItemModel* model);
    // Whether a lack of rows is the model leaving them all out: the empty text then says
    // "No matches", without the mark.
    void setNoMatches(bool noMatches);

    // Keeps this much of the list's lower end free of rows, for a button floating there.
    void setBottomInset(int pixels);

    // Makes the first of these records (by key) that is listed the current and only
    // selected row, scrolled into view; with none listed, scrolls to the top. The list
    // takes the keyboard focus.
    void reveal(const QVariantList& keys);

    // Lets several rows be selected: Ctrl+click, Shift+click, Shift with the arrows,
    // Ctrl+A, and Space to add or drop the current row; Escape drops them all. A reload
    // keeps each selected record that is still listed (by key).
    void setManySelectable();
    // The selected rows, in the list's order.
    QModelIndexList selectedIndexes() const;
    // Selects exactly the listed rows of these records (by key).
    void selectKeys(const QVariantList& keys);

    QListView* view() const { return _view; }
    RowActionOverlay* actions() const { return _actions; }

signals:
    // Other rows are selected, by the administrator or by a reload.
    void selectionChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Place {
        int scroll = 0;
        int row = -1;
        QVariant key;
        QVariant nextKey; // of the row after it, where the keyboard goes should it go
        bool selected = false;
        QVariantList selectedKeys; // where several rows may be selected
    };

    void followRows();
    void keepPlace();
    void restorePlace();
    // The first row holding the record with this key; none for a null key.
    QModelIndex rowOf(const QVariant& key) const;

    const QString _emptyWording;
    QStackedLayout* _stack;
    QWidget* _empty;
    QLabel* _emptyMark;
    QLabel* _emptyText;
    QListView* _view;
    RowActionOverlay* _actions;
    Place _kept;
};
