#pragma once

#include <QMainWindow>

// The main window: the app's root is its only content. It is made hidden and shows
// itself once the app's start-up work has run, so that its first frame already holds
// the content.
class HostWindow : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostWindow)
public:
    // Takes the content over.
    explicit HostWindow(QWidget* content);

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

    QWidget* _content;
};
