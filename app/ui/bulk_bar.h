#pragma once

#include <QElapsedTimer>
#include <QRgb>
#include <QTimer>
#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;

// One action a bar offers for all the selected rows at once.
struct BulkAction {
    QString objectName;
    QString labelFormat; // the button's text; %1 is the number selected ("Approve %1")
    QString progressFormat; // while it runs; %1 done, %2 in all ("Approving %1 of %2…")
    QRgb color;
};

// A bar above a list while two or more of its rows are selected: "N selected", a button
// per action for them all, and "Clear". While an action runs it shows the progress and
// "Stop" instead. A press on an action that comes within 400 ms of a change of the
// selection is ignored, and the bar says so: the number under the pointer had changed.
// Children: "<name>BulkBar", "<name>BulkText", each action's objectName,
// "<name>BulkClear" and "<name>BulkStop".
class BulkBar : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BulkBar)
public:
    BulkBar(const QString& name, std::vector<BulkAction> actions, QWidget* parent = nullptr);

    // How many rows are selected now; another set of rows restarts the settle time.
    void setSelection(int count);
    // Whether its list is in sight: the bar shows only then.
    void setListShown(bool shown);

    // An action runs: its progress in place of the buttons, with "Stop".
    void setProgress(int action, int done, int total);
    // No action runs: the bar follows the selection again.
    void setIdle();
    bool isRunning() const { return _running; }
    // Its buttons in the order Tab visits them; the hidden ones are passed over.
    QList<QWidget*> focusOrder() const;

signals:
    void actionTriggered(int action);
    void clearRequested();
    void stopRequested();
    // The bar goes out of sight with the keyboard in it (a run ended, Clear): the keys
    // go back to the list.
    void keyboardLeaving();

private:
    void follow();

    const std::vector<BulkAction> _actions;
    QLabel* _text;
    std::vector<QPushButton*> _buttons;
    QPushButton* _clear;
    QPushButton* _stop;
    int _count = 0;
    bool _running = false;
    bool _listShown = true;
    QElapsedTimer _sinceChanged;
    // How long the bar says that a press was ignored.
    QTimer _ignoredShown;
};
