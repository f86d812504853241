#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QLatin1StringView>

class QListView;
class QTabBar;

// What assistive technology reads of the console's own widgets.
namespace accessible {

// Makes `Interface` what assistive technology reads of every `Widget`; Interface is
// made from a Widget*. The factory goes in once, on the first call, which each
// widget makes in its constructor: no interface of a Widget can be asked for before.
template <class Widget, class Interface>
void provide()
{
    // Without its own class name the factory would answer for its base class.
    static_assert(QtPrivate::HasQ_OBJECT_Macro<Widget>::Value, "the widget needs Q_OBJECT");
    static const bool installed = [] {
        QAccessible::installFactory([](const QString& className, QObject* object) -> QAccessibleInterface* {
            if (className != QLatin1StringView(Widget::staticMetaObject.className()))
                return nullptr;
            return new Interface(static_cast<Widget*>(object));
        });
        return true;
    }();
    Q_UNUSED(installed);
}

// A widget that is only decoration: an icon beside a text that says the same, or
// inside a control that carries the name. It reports itself invisible and has no
// text at all, so a screen reader neither shows nor says it.
class Hidden : public QAccessibleWidget {
public:
    explicit Hidden(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}

    QAccessible::State state() const override;
    QString text(QAccessible::Text) const override { return {}; }
};

// A widget that hands its focus on to another, its focus proxy: Qt reads both as
// focused; only the other reports it here.
class FocusedThroughProxy : public QAccessibleWidget {
public:
    explicit FocusedThroughProxy(QWidget* widget) : QAccessibleWidget(widget) {}

    QAccessible::State state() const override;
};

// Qt reads the current tab of a bar and the current row of a list as focused whether
// or not the keyboard is there, so that a screen reader finds two or three focused
// places at once. These two read them alike but for that: the current tab or row
// reports the focus only while its bar or list has it, and then in its place; one
// without a current item reports it itself.

// A tab bar: its tabs, then its scroll buttons. Named by the current tab.
class TabBar : public QAccessibleWidget {
public:
    explicit TabBar(QTabBar* bar);
    ~TabBar() override;
    Q_DISABLE_COPY_MOVE(TabBar)

    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;

private:
    QTabBar* bar() const;
    QList<QWidget*> scrollButtons() const;

    mutable QHash<int, QAccessible::Id> _tabs;
};

// A list of one column: a list item per row.
class List : public QAccessibleWidget {
public:
    explicit List(QListView* view);
    ~List() override;
    Q_DISABLE_COPY_MOVE(List)

    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    QListView* view() const;

    mutable QHash<int, QAccessible::Id> _rows;
};

} // namespace accessible
