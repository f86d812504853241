/*
 * Lays a translucent window exactly over the parent's window and keeps it there: an event filter
 * on that window repeats the placement at each move or resize. The card's geometry then decides
 * whether a press belongs to the content or to the barrier.
 */
#include "barrier_dialog.h"

#include "palette.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

BarrierDialog::BarrierDialog(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setModal(true);
    // The theme's dialog background would fill the barrier; it is painted dimmed instead.
    setProperty("barrier", true);
    // Without this the 0.54 black would not let the window below show through.
    setAttribute(Qt::WA_TranslucentBackground);
    if (parent)
        parent->window()->installEventFilter(this);
}

void BarrierDialog::setCard(QWidget* card)
{
    _card = card;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(card, 0, Qt::AlignCenter);
}

bool BarrierDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
        coverParentWindow();
    return QDialog::eventFilter(watched, event);
}

void BarrierDialog::showEvent(QShowEvent* event)
{
    // Placed before QDialog sees the event: it positions a dialog itself unless one has been set
    // already.
    coverParentWindow();
    QDialog::showEvent(event);
}

void BarrierDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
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
    // Escape still gets to QDialog, which rejects whether or not the barrier is dismissible.
    QDialog::keyPressEvent(event);
}

void BarrierDialog::coverParentWindow()
{
    if (QWidget* owner = parentWidget())
        setGeometry(owner->window()->geometry());
}
