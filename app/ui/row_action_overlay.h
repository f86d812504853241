#pragma once

#include <QElapsedTimer>
#include <QIcon>
#include <QKeySequence>
#include <QRgb>
#include <QWidget>

#include <QTimer>

#include <chrono>
#include <unordered_map>
#include <vector>

class QKeyEvent;
class QListView;
class QModelIndex;
class QToolButton;

// One action of a list's rows, shown as an icon button at the right end of each row.
struct RowAction {
    QString objectName;
    QString icon; // Material Icons name
    QRgb color;
    QString nameFormat; // accessible name and menu text; %1 is the row's title
    QString toolTip = {}; // empty: none
    QKeySequence key = {}; // acts on the selected row; empty: none
};

// The actions of a record list's rows. They are real tool buttons from a small pool,
// laid over the rows on screen in this layer above the list and moved as it scrolls,
// so a list of any length has only as many buttons as fit on screen. The selected
// row's actions also answer their keys and a context menu (right click, the menu key
// or Shift+F10). An action is enabled on the rows whose RecordListModel::IdRole it can
// send, that is, not empty.
class RowActionOverlay : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RowActionOverlay)
public:
    static constexpr int kActionSize = 36;
    static constexpr int kActionSpacing = 4;
    // A press on a row's control acts only once the record in that row has been there
    // this long: before, the row under the pointer may hold another record than the one
    // aimed at (a double click across a reload that moved the next one up).
    static constexpr std::chrono::milliseconds kSettleTime{400};
    // What an ignored press's control then says to a screen reader.
    static inline const QString kPressAgain = QStringLiteral("The list changed; press again");

    // Named "<name>Actions"; lies over the list, which shares its parent.
    RowActionOverlay(QListView& list, const QString& name, QWidget& parent);

    // Actions are added once, before the rows come; left to right.
    void addAction(RowAction action);
    // The width the actions take at a row's right end.
    int actionsWidth() const;

    // The list's rows are about to be replaced: no button stays held down, since the
    // same row may hold another record after.
    void rowsAboutToChange();
    // The list's rows have been replaced, added, removed or moved.
    void rowsChanged();
    // Lays the buttons over the rows on screen now.
    void place();

    // The guard of every press on a control that acts on a row's record (the rows'
    // buttons, and others that act on shown rows): true when the record in `row` has
    // been that row's for kSettleTime, whatever reloads happened meanwhile. Otherwise
    // the row's highlight flashes and `control`'s accessible description says
    // kPressAgain, until a press of it acts.
    bool pressActs(int row, QWidget& control);

signals:
    // Emitted once per press of an enabled action; id is the row's IdRole, title its
    // title as shown, one line and cut.
    void actionTriggered(int action, const QString& id, const QString& title);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ButtonSet {
        std::vector<QToolButton*> buttons;
        int row = -1;
    };

    ButtonSet& buttonSet(size_t number);
    static void release(ButtonSet& set);
    void trigger(int action, int row);
    static bool hasId(const QModelIndex& index);
    static QString shownTitle(const QModelIndex& index);
    QModelIndex selectedIndex() const;
    void showMenu(const QModelIndex& index, const QPoint& globalPos);
    bool answerKey(const QKeyEvent& key);

    // Since when each row on screen has held its record; a timer not started: since
    // before any change of rows.
    struct Placed {
        QVariant record;
        QElapsedTimer since;
    };
    // The record of a row, by its key where the list has one.
    static QVariant recordOf(const QModelIndex& index);
    void flash(int row);

    QListView& _list;
    QWidget& _viewport;
    std::unordered_map<int, Placed> _placed;
    QWidget* _flash;
    QTimer _flashEnd;
    std::vector<RowAction> _actions;
    // Each action's icon, drawn once for all its buttons.
    std::vector<QIcon> _icons;
    std::vector<ButtonSet> _sets;
    QElapsedTimer _sinceRowsChanged;
};
