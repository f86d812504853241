#pragma once

#include <QDialog>

// A modal dialog laid over the whole of its parent's window: its card in the middle, the
// dimmed rest is the barrier. A press on the barrier closes the dialog as rejected,
// without a result, while the barrier is dismissible; a press on the card is the card's.
// Return and Enter press only the focused button (the theme's rule): no button of a
// barrier dialog is its default, so a key meant for a field presses nothing.
class BarrierDialog : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BarrierDialog)
public:
    explicit BarrierDialog(QWidget* parent);

    // Whether a press on the barrier closes the dialog (off until set).
    void setBarrierDismissible(bool dismissible) { _barrierDismissible = dismissible; }

protected:
    // The dialog's content, centred over the window; set once, by the subclass.
    void setCard(QWidget* card);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void coverParentWindow();

    QWidget* _card = nullptr;
    bool _barrierDismissible = false;
};
