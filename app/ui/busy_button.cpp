#include "busy_button.h"

#include "accessible.h"
#include "circular_progress.h"
#include "palette.h"

#include <QHBoxLayout>

#include <utility>

namespace {

// Qt's own reading of a push button names it by its text, which is empty while the
// indicator stands in for it.
class BusyButtonInterface : public QAccessibleWidget {
public:
    explicit BusyButtonInterface(BusyButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && button()->accessibleName().isEmpty())
            return button()->label();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.busy = button()->isBusy();
        s.pressed = button()->isDown();
        return s;
    }

    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

    void doAction(const QString& action) override
    {
        if (action != pressAction())
            QAccessibleWidget::doAction(action);
        else if (button()->isEnabled())
            button()->click();
    }

private:
    BusyButton* button() const { return static_cast<BusyButton*>(widget()); }
};

} // namespace

BusyButton::BusyButton(const QString& label, int indicatorSize, QWidget* parent)
    : QPushButton(label, parent), _label(label),
      _indicator(new CircularProgress(indicatorSize, QColor::fromRgba(palette::bright), 2, this))
{
    accessible::provide<BusyButton, BusyButtonInterface>();
    _indicator->hide();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_indicator, 0, Qt::AlignCenter);
}

void BusyButton::setBusy(bool busy)
{
    if (busy && !text().isEmpty())
        setMinimumWidth(sizeHint().width());
    // Disabled with the focus, the button would hand it to the next control, where
    // the next key press acts on something else; the focus waits and comes back.
    if (busy && hasFocus()) {
        _focusWaits = true;
        clearFocus();
    }
    setEnabled(!busy);
    setText(busy ? QString() : _label);
    _indicator->setVisible(busy);
    if (!busy && std::exchange(_focusWaits, false) && !window()->focusWidget())
        setFocus(Qt::OtherFocusReason);
    if (busy == _busy)
        return;
    _busy = busy;
    QAccessible::State changed;
    changed.busy = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}
