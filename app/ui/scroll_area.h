#pragma once

#include <QScrollArea>

// A scroll area that is safe to read with assistive technology while its scroll bars
// come and go. Qt 6.4's own reading of a scroll area lists the scroll bars that are
// shown at the moment of each request, and fetches a child by index without checking
// it: a client that counted the children while a bar was shown and asks for the last
// one after it went reads past the list and crashes the console. This one lists its
// child widgets as every widget does, shown or not, so the count never changes.
class ScrollArea : public QScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScrollArea)
public:
    explicit ScrollArea(QWidget* parent = nullptr);
};
