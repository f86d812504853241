/*
 * Keeps the state Qt works out and adds only invisibility.
 */
#include "accessible.h"

namespace accessible {

QAccessible::State Hidden::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.invisible = true;
    return s;
}

} // namespace accessible
