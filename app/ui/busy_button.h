#pragma once

#include "circular_progress.h"

#include <QPushButton>

// A raised button that, while busy, is disabled and shows a turning indicator in
// place of its label, keeping the label's width.
class BusyButton : public QPushButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BusyButton)
public:
    BusyButton(const QString& label, int indicatorSize, QWidget* parent = nullptr);

    void setBusy(bool busy);
    CircularProgress* indicator() const { return _indicator; }

private:
    const QString _label;
    CircularProgress* _indicator;
};
