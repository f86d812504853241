#pragma once

#include <QObject>

#include <utility>

// Base of every screen's state object. Fields change only inside setState, which
// applies the change and schedules one `changed` signal on the next turn of the
// event loop: several changes before that are drawn once.
class ScreenState : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScreenState)
public:
    explicit ScreenState(QObject* parent = nullptr) : QObject(parent) {}

    // A change that throws part-way still has what it assigned drawn; the failure
    // goes on to the caller.
    template <typename Change>
    void setState(Change&& change)
    {
        const RefreshOnExit refresh{*this};
        std::forward<Change>(change)();
    }

signals:
    void changed();

private:
    struct RefreshOnExit {
        ScreenState& state;
        ~RefreshOnExit() { state.scheduleRefresh(); }
    };

    void scheduleRefresh();

    bool _refreshPending = false;
};
