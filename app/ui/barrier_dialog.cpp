#include "barrier_dialog.h"

#include "palette.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

// Over a parent it is a sub-window: a child widget that keeps Tab among its own controls.
BarrierDialog::BarrierDialog(QWidget* parent)
    : QDialog(parent, parent ? Qt::SubWindow : Qt::Dialog | Qt::FramelessWindowHint)
{
    setModal(true);
    // The theme's dialog background would fill the barrier; it is painted dimmed instead.
    setProperty("barrier", true);
    if (parent)
        parent->installEventFilter(this);
}

void BarrierDialog::setCard(QWidget* card)
{
    _card = card;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(card, 0, Qt::AlignCenter);
}

void BarrierDialog::setVisible(bool visible)
{
    const bool opening = visible && isHidden();
    const bool closing = !visible && !isHidden();
    if (opening && !isWindow()) {
        QWidget* focused = QApplication::focusWidget();
        _focusBefore = focused && !isAncestorOf(focused) ? focused : nullptr;
        setGeometry(parentWidget()->rect());
        raise();
    }
    QDialog::setVisible(visible);
    if (opening) {
        if (_firstFocus)
            _firstFocus->setFocus(Qt::TabFocusReason);
        else if (!isWindow())
            focusNextPrevChild(true);
    } else if (closing && !isWindow()) {
        const bool canTakeIt = _focusBefore && _focusBefore->isVisible() && _focusBefore->isEnabled();
        QWidget* back = canTakeIt ? _focusBefore.data() : parentWidget();
        back->setFocus(Qt::ActiveWindowFocusReason);
    }
}

bool BarrierDialog::event(QEvent* event)
{
    // The screen's shortcuts (a refresh, a find) do not act through the barrier: the key
    // comes to the card as a plain key instead, and stops at the barrier.
    if (event->type() == QEvent::ShortcutOverride && !isWindow()) {
        event->accept();
        return true;
    }
    return QDialog::event(event);
}

bool BarrierDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && !isWindow())
        setGeometry(parentWidget()->rect());
    return QDialog::eventFilter(watched, event);
}

void BarrierDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (isWindow())
        painter.fillRect(rect(), QColor::fromRgba(palette::pageBackground));
    painter.fillRect(rect(), palette::withOpacity(palette::black, 0.54));
}

void BarrierDialog::mousePressEvent(QMouseEvent* event)
{
    // With no card set, the whole dialog counts as barrier.
    if (_card && _card->geometry().contains(event->position().toPoint())) {
        QDialog::mousePressEvent(event);
        return;
    }
    event->accept();
    if (_barrierDismissible)
        reject();
}

void BarrierDialog::keyPressEvent(QKeyEvent* event)
{
    // QDialog would press its default button, the first one it met when it was shown.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
    if (!isWindow())
        event->accept();
}
