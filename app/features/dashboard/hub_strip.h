#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

// The one line above the tab area while the hub is not reachable: what the lists
// shown are, and, where the console can start the hub, a button that does.
class HubStrip : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HubStrip)
public:
    explicit HubStrip(QWidget* parent = nullptr);

    // `text` is the line; the button shows when `offerStart`, and is disabled while
    // `starting`.
    void display(const QString& text, bool offerStart, bool starting);
    QPushButton* startHubButton() const { return _startHub; }

signals:
    void startHubClicked();

private:
    QLabel* _text;
    QPushButton* _startHub;
};
