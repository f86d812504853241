/*
 * Simulates a download on a timer: startDownload() resets the progress, each timeout runs
 * advance(), and phase() derives the page to show from the two flags.
 */
#include "update_dialog_state.h"

UpdateDialogState::UpdateDialogState(std::chrono::milliseconds tick, QObject* parent) : ScreenState(parent)
{
    _progressTimer.setInterval(tick);
    _progressTimer.setTimerType(Qt::PreciseTimer);
    connect(&_progressTimer, &QTimer::timeout, this, &UpdateDialogState::advance);
}

void UpdateDialogState::startDownload()
{
    setState([this] {
        isDownloading = true;
        progress = 0.0;
    });
    _progressTimer.start();
}

void UpdateDialogState::advance()
{
    setState([this] {
        // From 0 the steps give 0.08, then 0.156; the 20th tick passes 1.0 and is clamped.
        progress = progress + (1.0 - progress) * 0.05 + 0.03;
        if (progress >= 1.0) {
            progress = 1.0;
            _progressTimer.stop();
            downloadFinished = true;
        }
    });
}

void UpdateDialogState::stopProgress()
{
    _progressTimer.stop();
}

UpdateDialogState::Phase UpdateDialogState::phase() const
{
    // Tested first, since isDownloading stays true after the end.
    if (downloadFinished)
        return Phase::Complete;
    return isDownloading ? Phase::Downloading : Phase::Offer;
}
