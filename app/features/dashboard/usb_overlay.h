#pragma once

#include <QWidget>

class QPushButton;

// Laid over the whole dashboard while the hub's USB storage is disconnected, so that
// every click lands on it; the dashboard also disables what lies beneath, which
// keeps Tab and shortcuts from reaching it.
class UsbOverlay : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UsbOverlay)
public:
    // The focus given to the overlay goes to "Check Again".
    explicit UsbOverlay(QWidget* parent);

signals:
    void checkAgainClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPushButton* _checkAgain;
};
