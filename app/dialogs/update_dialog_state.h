#pragma once

#include "core/screen_state.h"

#include <QTimer>

#include <chrono>

// The progress display of the update dialog. It is driven by its timer alone: the
// console downloads nothing itself.
class UpdateDialogState : public ScreenState {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateDialogState)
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
