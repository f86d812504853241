#pragma once

#include <QWidget>

class QPushButton;

// Laid over the whole dashboard while the hub's USB storage is disconnected: it takes
// every click, and the dashboard takes the keyboard from what lies beneath.
class UsbOverlay : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UsbOverlay)
public:
    explicit UsbOverlay(QWidget* parent);

    QPushButton* checkAgainButton() const { return _checkAgain; }

signals:
    void checkAgainClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPushButton* _checkAgain;
};
