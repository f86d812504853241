#include "frame_watch.h"

#include "measure.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

FrameWatch::FrameWatch(QWidget& window, Listener listener) : QObject(&window), _listener(std::move(listener))
{
    window.installEventFilter(this);
}

bool FrameWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::UpdateRequest)
        return false;
    // A widget window paints and flushes while it handles the request: handle it here,
    // then read the clock.
    const double start = measure::nowMs();
    watched->removeEventFilter(this);
    QCoreApplication::sendEvent(watched, event);
    watched->installEventFilter(this);
    const double end = measure::nowMs();
    _listener(end, end - start);
    return true;
}
