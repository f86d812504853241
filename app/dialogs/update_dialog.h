#pragma once

#include "core/constants.h"
#include "core/screen_state.h"

#include <QDialog>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

// What the hub announced: all that the update dialog is given.
struct UpdateOffer {
    QString latestVersion;
    QString downloadUrl;
    QString changelog;
    bool forced = false;
};

// The progress display of the update dialog. It is driven by its timer alone: the
// console downloads nothing itself.
class UpdateDialogState : public ScreenState {
    Q_OBJECT
public:
    enum class Phase { Offer, Downloading, Complete };
    Q_ENUM(Phase)

    explicit UpdateDialogState(std::chrono::milliseconds tick, QObject* parent = nullptr);

    // Starts the progress display at 0 and its timer.
    void startDownload();
    // One tick: the progress moves a twentieth of the way that is left plus 0.03; at
    // 1.0 the timer stops and the download is finished.
    void advance();
    // Stops the timer wherever the progress is.
    void stopProgress();

    Phase phase() const;
    // The shown percentage: truncated, so 100 is never shown before the end.
    int percent() const { return int(progress * 100.0); }
    const QTimer& progressTimer() const { return _progressTimer; }

    bool isDownloading = false;
    double progress = 0.0;
    bool downloadFinished = false;

private:
    QTimer _progressTimer;
};

// Announces a new console build as a card over the dimmed window of its parent.
// Offered, it may be closed ("Later", Escape); forced, it can be closed only once the
// progress display has ended. "Restart & Install" hands the download URL to the system
// and ends the process a little later.
class UpdateDialog : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateDialog)
public:
    explicit UpdateDialog(UpdateOffer offer, QWidget* parent = nullptr, const Timings& timings = {});

    const UpdateOffer& offer() const { return _offer; }
    UpdateDialogState& state() { return _state; }
    const UpdateDialogState& state() const { return _state; }

    // Whether a click on the dimmed area around the card closes the dialog (off until set).
    void setBarrierDismissible(bool dismissible) { _barrierDismissible = dismissible; }

    // Replaces how the process ends after "Restart & Install"; an empty function
    // restores the real end (platform::exitProcess).
    static void setProcessExit(std::function<void(int code)> exit);

    void done(int result) override;

protected:
    // Escape and the window's close request are refused while a forced update's
    // download has not finished. Code may still close the dialog (reject()).
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void _startDownload();
    void _installUpdate();
    void refresh();
    bool mayBeDismissed() const;
    // Lays the dialog over the whole of its parent's window.
    void coverParentWindow();

    const UpdateOffer _offer;
    const std::chrono::milliseconds _exitDelay;
    UpdateDialogState _state;
    bool _barrierDismissible = false;

    QFrame* _card;
    QLabel* _offerIcon;
    QLabel* _downloadingIcon;
    QLabel* _completeIcon;
    QLabel* _offerTitle;
    QLabel* _completeTitle;
    QFrame* _changelogBox;
    QWidget* _progressSection;
    QProgressBar* _progressBar;
    QLabel* _progressText;
    QLabel* _completeText;
    QWidget* _offerButtons;
    QPushButton* _mainButton;
    QPushButton* _installButton;
};
