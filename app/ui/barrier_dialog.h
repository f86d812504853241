#pragma once

#include <QDialog>

// A modal dialog laid over the whole of its parent's window: its card in the middle, the
// dimmed rest is the barrier. A press on the barrier closes the dialog as rejected,
// without a result, while the barrier is dismissible; a press on the card is the card's.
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

private:
    void coverParentWindow();

    QWidget* _card = nullptr;
    bool _barrierDismissible = false;
};
