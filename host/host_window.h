#pragma once

#include <QColor>
#include <QMainWindow>

#include <functional>

// The main window: the app's root is its only content. It shows itself at once, filled
// with a background colour, and takes its content after its first frame, so that the
// window is up before the app's start-up work has run.
class HostWindow : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostWindow)
public:
    explicit HostWindow(QColor background);

    // Takes the content over; the window shows it from its next frame.
    void setContent(QWidget* content);
    // Runs `then` once, on a turn of the event loop after the first frame has been
    // painted and handed to the window system. Before open().
    void afterFirstFrame(std::function<void()> then);

    // Creates the native window, still hidden, its outer frame at origin and of size
    // in logical pixels; the system scales them by the screen there. False when the
    // system gives no native window.
    bool open(QPoint origin, QSize size);

    // Where the window opens first, as its outer frame: centred on the screen that
    // holds the pointer, at `size` made no larger than that screen's free area.
    static QRect firstPlacement(QSize size);

signals:
    void closed();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void makeVisible();

    bool eventFilter(QObject* watched, QEvent* event) override;

    QWidget* _content = nullptr;
    std::function<void()> _afterFirstFrame;
};
