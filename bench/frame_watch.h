#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Every frame of a top-level widget, once painted and handed to the window system:
// when it ended and how long its painting took, in milliseconds (measure::nowMs).
class FrameWatch : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FrameWatch)
public:
    using Listener = std::function<void(double endMs, double paintMs)>;

    FrameWatch(QWidget& window, Listener listener);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Listener _listener;
};
