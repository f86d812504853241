/*
 * Tells assistive technology about tab bars, lists, decorative widgets and widgets with a focus
 * proxy, mostly by correcting what QAccessibleWidget reports. Tabs and rows have no widget of
 * their own, so the bar and list interfaces make an element for each when child() is first asked
 * for it, register it with Qt and keep its id by index. Those ids are shared by the lookups and by
 * the destructors, which delete the elements. Focus is split in two: the container's state() gives
 * it up while there is a current item, and that item's state() and focusChild() report it instead.
 */
#include "accessible.h"

#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTabBar>
#include <QToolButton>

namespace accessible {

QAccessible::State Hidden::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.invisible = true;
    return s;
}

QAccessible::State FocusedThroughProxy::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    if (widget()->focusProxy())
        s.focused = false;
    return s;
}

namespace {

// A text as shown: "&&" is one ampersand, a single one marks a shortcut.
QString withoutMnemonic(QString text)
{
    // After a removal, i stands on the character that followed the ampersand, and ++i steps over
    // it unchecked. So "A&&B" becomes "A&B" with its second ampersand kept, and "&File" becomes
    // "File".
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&')
            text.remove(i, 1);
    }
    return text;
}

// Whatever a client holds on to goes with its container.
void forget(QHash<int, QAccessible::Id>& ids)
{
    // Registration handed the elements to Qt, so they are deleted through their ids and not with
    // delete.
    for (const QAccessible::Id id : std::as_const(ids))
        QAccessible::deleteAccessibleInterface(id);
    ids.clear();
}

// An element without a widget of its own, inside `Owner`.
template <class Owner>
class Part : public QAccessibleInterface {
public:
    explicit Part(Owner* owner) : _owner(owner) {}

    // With no object to offer, an element is told apart from a scroll button in
    // TabBar::indexOfChild, which tests for a widget first.
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(_owner.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

protected:
    // Turns null when the widget is destroyed, which isValid() checks before anything else reads
    // the widget.
    QPointer<Owner> _owner;
};

// Stands for a position, not for a particular tab: after tabs are moved or inserted, it describes
// whichever tab is now at _index. Once the bar has too few tabs it is invalid.
class Tab : public Part<QTabBar>, public QAccessibleActionInterface {
public:
    Tab(QTabBar* bar, int index) : Part(bar), _index(index) {}

    int index() const { return _index; }

    bool isValid() const override { return _owner && _index < _owner->count(); }
    QAccessible::Role role() const override { return QAccessible::PageTab; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name) {
            const QString name = _owner->accessibleTabName(_index);
            return name.isEmpty() ? withoutMnemonic(_owner->tabText(_index)) : name;
        }
        return t == QAccessible::Description ? _owner->tabToolTip(_index) : QString();
    }

    QRect rect() const override
    {
        // tabRect() is in the bar's coordinates; adding the bar's global origin gives screen
        // coordinates.
        return isValid() ? _owner->tabRect(_index).translated(_owner->mapToGlobal(QPoint(0, 0))) : QRect();
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        // Starts from the bar's state, so that a disabled or hidden bar shows in its tabs; the
        // flags that differ per tab are then set over it.
        s = parent()->state();
        const bool current = _index == _owner->currentIndex();
        s.selectable = true;
        s.selected = current;
        s.focused = current && _owner->hasFocus();
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Qt reaches actionNames() and doAction() through this cast; without it the tab could not
        // be pressed by a client.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override
    {
        if (isValid() && action == pressAction())
            _owner->setCurrentIndex(_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    const int _index;
};

// Stands for one model row wherever it moves, through a persistent index that turns invalid when
// the row is removed.
class Row : public Part<QListView> {
public:
    Row(QListView* view, const QModelIndex& index) : Part(view), _index(index) {}

    const QPersistentModelIndex& index() const { return _index; }

    bool isValid() const override { return _owner && _index.isValid(); }
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name) {
            const QString spoken = _index.data(Qt::AccessibleTextRole).toString();
            return spoken.isEmpty() ? _index.data(Qt::DisplayRole).toString() : spoken;
        }
        return t == QAccessible::Description ? _index.data(Qt::AccessibleDescriptionRole).toString() : QString();
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QWidget* viewport = _owner->viewport();
        // visualRect() is relative to the viewport, not to the view with its frame, so the
        // viewport's origin is the one added.
        return _owner->visualRect(_index).translated(viewport->mapToGlobal(QPoint(0, 0)));
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const QRect shown(_owner->mapToGlobal(QPoint(0, 0)), _owner->size());
        // A row scrolled out of view remains a child but reads as invisible. With the view at
        // global y 100 and 200 high, a row starting at y 320 does not intersect it.
        s.invisible = !shown.intersects(rect());
        s.selected = _owner->selectionModel()->isSelected(_index);
        if (_index.flags() & Qt::ItemIsSelectable) {
            s.selectable = true;
            s.focusable = true;
        }
        s.focused = _owner->hasFocus() && _owner->currentIndex() == _index;
        return s;
    }

private:
    const QPersistentModelIndex _index;
};

} // namespace

TabBar::TabBar(QTabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}

TabBar::~TabBar()
{
    forget(_tabs);
}

QTabBar* TabBar::bar() const
{
    return static_cast<QTabBar*>(widget());
}

QList<QWidget*> TabBar::scrollButtons() const
{
    QList<QWidget*> buttons;
    // Hidden buttons are found too. childCount(), child() and indexOfChild() all number the
    // buttons by this list, so its order must be the same for each.
    for (QToolButton* button : bar()->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        buttons << button;
    return buttons;
}

QAccessible::State TabBar::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    if (bar()->currentIndex() >= 0)
        s.focused = false;
    return s;
}

QString TabBar::text(QAccessible::Text t) const
{
    if (t != QAccessible::Name)
        return QAccessibleWidget::text(t);
    // Without a current tab this is -1, for which both lookups give an empty text.
    const int current = bar()->currentIndex();
    const QString name = bar()->accessibleTabName(current);
    return name.isEmpty() ? withoutMnemonic(bar()->tabText(current)) : name;
}

int TabBar::childCount() const
{
    return bar()->count() + int(scrollButtons().size());
}

QAccessibleInterface* TabBar::child(int index) const
{
    if (index < 0)
        return nullptr;
    if (index >= bar()->count()) {
        const QList<QWidget*> buttons = scrollButtons();
        // Buttons are numbered after the tabs: with 3 tabs and 2 buttons, index 3 is buttons[0], 4
        // is buttons[1] and 5 gives null.
        const int button = index - bar()->count();
        return button < buttons.size() ? QAccessible::queryAccessibleInterface(buttons[button]) : nullptr;
    }
    // An absent key reads as 0, which is no registered id. A cached tab needs no check against the
    // bar, since it looks up its text and state by index when asked.
    if (const QAccessible::Id id = _tabs.value(index))
        return QAccessible::accessibleInterface(id);
    auto* tab = new Tab(bar(), index);
    _tabs.insert(index, QAccessible::registerAccessibleInterface(tab));
    return tab;
}

int TabBar::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child)
        return -1;
    if (auto* button = qobject_cast<QWidget*>(child->object())) {
        const qsizetype at = scrollButtons().indexOf(button);
        return at < 0 ? -1 : bar()->count() + int(at);
    }
    // The role and parent are tested before the static_cast, which checks nothing itself.
    if (child->role() == QAccessible::PageTab && child->parent() == this)
        return static_cast<const Tab*>(child)->index();
    return -1;
}

QAccessibleInterface* TabBar::focusChild() const
{
    return bar()->hasFocus() && bar()->currentIndex() >= 0 ? child(bar()->currentIndex()) : nullptr;
}

List::List(QListView* view) : QAccessibleWidget(view, QAccessible::List) {}

List::~List()
{
    forget(_rows);
}

QListView* List::view() const
{
    return static_cast<QListView*>(widget());
}

QAccessible::State List::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    if (view()->currentIndex().isValid())
        s.focused = false;
    return s;
}

int List::childCount() const
{
    // A view may have no model yet, and then has no children. Otherwise the rows under the view's
    // root index count, as in child().
    const QAbstractItemModel* model = view()->model();
    return model ? model->rowCount(view()->rootIndex()) : 0;
}

QAccessibleInterface* List::child(int index) const
{
    const QAbstractItemModel* model = view()->model();
    const QModelIndex row = model ? model->index(index, view()->modelColumn(), view()->rootIndex()) : QModelIndex();
    if (!row.isValid())
        return nullptr;
    // The row at a place changes with the model; an element follows its own row.
    if (const QAccessible::Id id = _rows.value(index)) {
        QAccessibleInterface* known = QAccessible::accessibleInterface(id);
        // If a row is inserted above a cached row 0, that element's index moves to row 1 and no
        // longer equals the model's row 0. The old element is then deleted and a new one made for
        // this place.
        if (known && static_cast<const Row*>(known)->index() == row)
            return known;
        QAccessible::deleteAccessibleInterface(id);
    }
    auto* element = new Row(view(), row);
    _rows.insert(index, QAccessible::registerAccessibleInterface(element));
    return element;
}

int List::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child || child->role() != QAccessible::ListItem || child->parent() != this || !child->isValid())
        return -1;
    // The row's place now, which can differ from the key it is cached under in _rows.
    return static_cast<const Row*>(child)->index().row();
}

QAccessibleInterface* List::childAt(int x, int y) const
{
    // indexAt() expects viewport coordinates; a point beside the rows gives an invalid index,
    // hence null.
    const QPoint at = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex row = view()->indexAt(at);
    return row.isValid() ? child(row.row()) : nullptr;
}

QAccessibleInterface* List::focusChild() const
{
    const QModelIndex current = view()->currentIndex();
    // Agrees with Row::state(): a current row is the focus child only while the view itself has
    // the keyboard.
    return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
}

} // namespace accessible
