#pragma once

#include <QObject>

// Base of every screen's state object. Fields change only inside setState, which
// applies the change and schedules one `changed` signal on the next turn of the
// event loop: several changes before that are drawn once.
class ScreenState : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScreenState)
public:
    explicit ScreenState(QObject* parent = nullptr) : QObject(parent) {}

    template <typename Change>
    void setState(Change&& change)
    {
        std::forward<Change>(change)();
        scheduleRefresh();
    }

signals:
    void changed();

private:
    void scheduleRefresh();

    bool _refreshPending = false;
};
