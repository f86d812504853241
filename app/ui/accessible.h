#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLatin1StringView>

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

} // namespace accessible
