#pragma once

#include "core/constants.h"
#include "ui/barrier_dialog.h"
#include "update_dialog_state.h"

#include <QString>

#include <chrono>
#include <functional>

#include <QCoroTask>

class FormError;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

// What the hub announced: all that the update dialog is given.
struct UpdateOffer {
    QString latestVersion;
    QString downloadUrl;
    QString changelog;
    bool forced = false;
};

// Announces a new console build as a card over the dimmed window of its parent.
// Offered, it may be closed ("Later", Escape); forced, it can be closed only once the
// progress display has ended. "Restart & Install" hands the download URL to the system
// and ends the process a little later; when the system cannot take it, the dialog says
// so and stays.
class UpdateDialog : public BarrierDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateDialog)
public:
    explicit UpdateDialog(UpdateOffer offer, QWidget* parent = nullptr, const Timings& timings = {});

    const UpdateOffer& offer() const { return _offer; }
    UpdateDialogState& state() { return _state; }
    const UpdateDialogState& state() const { return _state; }

    // Replaces how the process ends after "Restart & Install"; an empty function
    // restores the real end (platform::exitProcess).
    static void setProcessExit(std::function<void(int code)> exit);

    void done(int result) override;

protected:
    // Escape and the window's close request are refused while a forced update's
    // download has not finished. Code may still close the dialog (reject()).
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void _startDownload();
    // Run by "Restart & Install"; never raises.
    QCoro::Task<> _installUpdate();
    void refresh();
    bool mayBeDismissed() const;

    const UpdateOffer _offer;
    const std::chrono::milliseconds _exitDelay;
    UpdateDialogState _state;

    QLabel* _offerIcon;
    QLabel* _downloadingIcon;
    QLabel* _completeIcon;
    QLabel* _offerTitle;
    QLabel* _completeTitle;
    QStackedWidget* _phases;
    QProgressBar* _progressBar;
    QLabel* _progressText;
    FormError* _installError;
    // Under a failed hand-over: the address as text to copy, cut to 300 characters.
    QLineEdit* _installAddress;
    QPushButton* _mainButton;
    QPushButton* _installButton;
};
