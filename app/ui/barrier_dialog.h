#pragma once

#include <QDialog>
#include <QPointer>

// A modal dialog laid over the whole of its parent: its card in the middle, the dimmed
// rest is the barrier. It is a child of the parent, drawn inside the parent's window,
// so the screen shows through the dim whether or not the desktop composites windows.
// While it is open the keyboard stays on the card: Tab goes round the card's controls
// only, no key or shortcut reaches the screen beneath, and the focus goes back where it
// was once the dialog closes. A press on the barrier closes the dialog as rejected,
// without a result, while the barrier is dismissible; a press on the card is the card's.
// Return and Enter press only the focused button (the theme's rule): no button of a
// barrier dialog is its default, so a key meant for a field presses nothing. Without a
// parent it is a window of its own, the card on the dim.
class BarrierDialog : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BarrierDialog)
public:
    explicit BarrierDialog(QWidget* parent);

    // Whether a press on the barrier closes the dialog (off until set).
    void setBarrierDismissible(bool dismissible) { _barrierDismissible = dismissible; }

    void setVisible(bool visible) override;

protected:
    // The dialog's content, centred over the parent; set once, by the subclass.
    void setCard(QWidget* card);
    // The control that has the focus when the dialog opens; else the card's first.
    void setFirstFocus(QWidget* control) { _firstFocus = control; }

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* _card = nullptr;
    QWidget* _firstFocus = nullptr;
    QPointer<QWidget> _focusBefore;
    bool _barrierDismissible = false;
};
