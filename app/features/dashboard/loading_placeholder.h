#pragma once

#include "ui/scroll_area.h"

// What the tab area shows while the dashboard loads: six grey cards in the shape of
// a list's rows, called "Loading" for a screen reader.
class LoadingPlaceholder : public ScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoadingPlaceholder)
public:
    explicit LoadingPlaceholder(QWidget* parent = nullptr);
};
