#pragma once

#include <QJsonObject>
#include <QKeySequence>
#include <QRgb>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <vector>

class QAbstractItemModel;
class QLabel;
class QListView;
class QModelIndex;
class QStackedLayout;
class QToolButton;

// One action of a list's rows, shown as an icon button at the right end of each row.
struct RowAction {
    QString objectName;
    QString icon;                  // Material Icons name
    QRgb color;
    QString nameFormat;            // accessible name and menu text; %1 is the row's title
    QString toolTip = {};          // empty: none
    QKeySequence key = {};         // acts on the selected row; empty: none
    std::function<bool(const QJsonObject&)> enabled = {}; // empty: always
};

// A list of records, or a centred text in its place while the list has no rows.
// Child names: "<name>List" for the list view, "<name>Empty" for the text; listName is
// what a screen reader calls the list.
//
// The rows' actions are real tool buttons from a small pool laid over the rows on
// screen and moved as the list scrolls, so a list of any length has only as many
// buttons as fit on screen. The selected row's actions also answer their keys and a
// context menu (right click, the menu key or Shift+F10). A reload of the model keeps
// the scroll position and selects the same record again, or the row in its place.
class RecordListPanel : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordListPanel)
public:
    static constexpr int kActionSize = 36;
    static constexpr int kActionSpacing = 4;

    // The panel is the whole content of host.
    RecordListPanel(const QString& name, const QString& listName, const QString& emptyText, QWidget& host);

    // A large mark shown above the empty text.
    void setEmptyMark(const QString& mark);
    // The panel does not take the model; it follows its rows. Rows carry their record in
    // RecordListModel::RecordRole and their key in RecordListModel::KeyRole.
    void setModel(QAbstractItemModel* model);
    // Actions are added once, before the rows come; left to right.
    void addRowAction(RowAction action);

    QListView* view() const { return _view; }
    // The width the actions take at a row's right end.
    int actionsWidth() const;

signals:
    // Emitted once per press of an enabled action; title is the row's title as shown,
    // one line and cut.
    void actionTriggered(int action, const QJsonObject& record, const QString& title);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ButtonSet {
        std::vector<QToolButton*> buttons;
        int row = -1;
    };
    struct Place {
        int scroll = 0;
        int row = -1;
        QVariant key;
    };

    void followRows();
    void placeActions();
    ButtonSet& buttonSet(size_t number);
    static void release(ButtonSet& set);
    void trigger(int action, int row);
    bool isEnabled(const RowAction& action, const QModelIndex& index) const;
    static QString shownTitle(const QModelIndex& index);
    QModelIndex selectedIndex() const;
    void showMenu(const QModelIndex& index, const QPoint& globalPos);
    bool answerKey(const QKeyEvent& key);
    void keepPlace();
    void restorePlace();

    QStackedLayout* _stack;
    QWidget* _empty;
    QLabel* _emptyMark;
    QListView* _view;
    QWidget* _actionLayer;
    std::vector<RowAction> _actions;
    std::vector<ButtonSet> _sets;
    Place _kept;
};
