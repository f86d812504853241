#pragma once

#include "circular_progress.h"

#include <QPushButton>

// A raised button that, while busy, is disabled and shows a turning indicator in
// place of its label, keeping the label's width. To assistive technology it keeps
// the label as its name and reports itself busy; the keyboard focus it had comes
// back to it when it is ready again.
class BusyButton : public QPushButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BusyButton)
public:
    BusyButton(const QString& label, int indicatorSize, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return _busy; }
    QString label() const { return _label; }
    CircularProgress* indicator() const { return _indicator; }

private:
    const QString _label;
    bool _busy = false;
    bool _focusWaits = false; // it had the focus when it became busy
    CircularProgress* _indicator;
};
