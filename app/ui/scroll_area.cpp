#include "scroll_area.h"

#include "accessible.h"

ScrollArea::ScrollArea(QWidget* parent) : QScrollArea(parent)
{
    // The plain widget reading: all child widgets, each bounds-checked by index.
    accessible::provide<ScrollArea, QAccessibleWidget>();
}
