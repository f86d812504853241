/*
 * Queues one signal per burst of changes; the pending flag clears before emitting, so a slot's own
 * change schedules another.
 */
#include "screen_state.h"

#include <QMetaObject>

void ScreenState::scheduleRefresh()
{
    if (_refreshPending)
        return;
    _refreshPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            _refreshPending = false;
            emit changed();
        },
        Qt::QueuedConnection);
}
