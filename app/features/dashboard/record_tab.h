#pragma once

#include "ui/bulk_bar.h"
#include "ui/card_delegate.h"
#include "ui/record_list_model.h"
#include "ui/row_action_overlay.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class FindBar;
class QAbstractItemDelegate;
class QListView;
class QShortcut;
class RecordFilterModel;
class RecordListPanel;

// What one tab of the dashboard shows and what its rows offer. Child names follow
// `name`: "<name>Tab", "<name>List", "<name>Empty".
struct TabDescription {
    QString name;
    QString listName; // what a screen reader calls the list
    QString emptyText;
    QString emptyMark = {}; // a large mark above the empty text; empty: none
    // Left to right; each is enabled on the rows with an id to send.
    std::vector<RowAction> actions = {};
    // The rows are cards in this look, their right end kept free for the actions...
    CardLook card = {};
    // ...unless this makes a delegate of the list's own, whose rows have each their own height.
    std::function<QAbstractItemDelegate*(QListView& list)> ownDelegate = {};
    // What the tab offers for many rows at once; with any, several rows can be selected
    // and a bar above the list offers these for them while two or more are.
    std::vector<BulkAction> bulkActions = {};
};

// One tab of the dashboard: its records as a list, or its empty text while there are
// none, and the rows' actions. Ctrl+F (or the platform's find key) opens a find bar
// above the list, whose text narrows the rows until Escape; it holds through reloads.
class RecordTab : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordTab)
public:
    // The find bar goes at the end of findBarPlace's layout when one is given, so that
    // the bar can stay while the tab is out of sight; it is shown only while the tab is
    // (the current page of a stack). Without one it sits above the list.
    explicit RecordTab(TabDescription description, QWidget* parent = nullptr, QWidget* findBarPlace = nullptr);

    // Replaces the rows whole; the scroll position and the selected row stay where they can.
    void setRows(std::shared_ptr<const RecordRows> rows);
    // Brings the first listed of the records with these ids (as RecordListModel::KeyRole
    // holds them) into view, current and selected, with the keyboard focus on it; with
    // none listed, the top of the list.
    void reveal(const QVariantList& ids);
    // Keeps this much below the last row free, for a button floating over the list.
    void setBottomInset(int pixels);
    // Its controls in the order Tab visits them, top to bottom; the list's row buttons
    // follow the list by themselves.
    QList<QWidget*> focusOrder() const;

    // The bar of a tab that offers actions for many rows; null for the others.
    BulkBar* bulkBar() const { return _bulkBar; }
    // Selects exactly the listed records with these keys (RecordListModel::KeyRole).
    void selectKeys(const QVariantList& keys);
    // Opens the find bar, as Ctrl+F does, and starts reading the rows' texts for it.
    void openFind();

signals:
    // Once per press of an enabled action, numbered as in the description. id is ready to
    // stand as one path segment; title is the row's title as shown, one line and cut.
    void actionRequested(int action, const QString& id, const QString& title);
    // Once per press of a bulk action, numbered as in the description, for the selected
    // records that have an id to send, in the list's order: their ids as path segments
    // and their keys.
    void bulkRequested(int action, const QStringList& ids, const QVariantList& keys);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void find(const QString& text);
    void closeFind();
    // Down in the find field: the focus on the list's first row found, selected.
    void toFirstResult();
    void followRows();
    void followSelection();

    RecordListModel* _model;
    RecordFilterModel* _shown;
    FindBar* _findBar;
    QShortcut* _findShortcut;
    RecordListPanel* _panel;
    BulkBar* _bulkBar = nullptr;
    // The keys of the rows selected when the bar was last told.
    QVariantList _selectedKeys;
    // The find's text changed, and its rows are not in yet.
    bool _findChanged = false;
};
