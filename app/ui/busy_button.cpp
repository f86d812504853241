#include "busy_button.h"

#include "circular_progress.h"
#include "palette.h"

#include <QHBoxLayout>

BusyButton::BusyButton(const QString& label, int indicatorSize, QWidget* parent)
    : QPushButton(label, parent), _label(label),
      _indicator(new CircularProgress(indicatorSize, QColor::fromRgba(palette::bright), 2, this))
{
    _indicator->hide();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_indicator, 0, Qt::AlignCenter);
}

void BusyButton::setBusy(bool busy)
{
    if (busy && !text().isEmpty())
        setMinimumWidth(sizeHint().width());
    setEnabled(!busy);
    setText(busy ? QString() : _label);
    _indicator->setVisible(busy);
}
