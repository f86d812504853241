#include "host_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

HostWindow::HostWindow(QColor background)
{
    setWindowTitle(QStringLiteral("velmora"));
    QPalette filled = palette();
    filled.setColor(QPalette::Window, background);
    setPalette(filled);
    setAutoFillBackground(true);
}

void HostWindow::setContent(QWidget* content)
{
    _content = content;
    setCentralWidget(content);
    if (isActiveWindow())
        content->setFocus(Qt::ActiveWindowFocusReason);
}

void HostWindow::afterFirstFrame(std::function<void()> then)
{
    _afterFirstFrame = std::move(then);
}

bool HostWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Expose || !windowHandle()->isExposed())
        return false;
    // The window paints and flushes while it handles its first expose: let it do so,
    // then go on.
    watched->removeEventFilter(this);
    QCoreApplication::sendEvent(watched, event);
    QMetaObject::invokeMethod(this, std::exchange(_afterFirstFrame, {}), Qt::QueuedConnection);
    return true;
}

bool HostWindow::open(QPoint origin, QSize size)
{
    create();
    QWindow* native = windowHandle();
    if (!native || !native->handle())
        return false;
    if (_afterFirstFrame)
        native->installEventFilter(this);
    // The size is that of the whole window: the frame comes out of it.
    move(origin);
    resize(size.shrunkBy(native->frameMargins()));
    QMetaObject::invokeMethod(this, &HostWindow::makeVisible, Qt::QueuedConnection);
    return true;
}

QRect HostWindow::firstPlacement(QSize size)
{
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRect(QPoint(), size);
    const QRect area = screen->availableGeometry();
    QRect placement(QPoint(), size.boundedTo(area.size()));
    placement.moveCenter(area.center());
    return placement;
}

void HostWindow::makeVisible()
{
    // Normal size, whatever state the window was asked for before.
    showNormal();
}

void HostWindow::changeEvent(QEvent* event)
{
    // Keys go to the content whenever the window is activated, unless a part of it
    // already has the focus.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && _content) {
        const QWidget* focused = focusWidget();
        if (focused != _content && !_content->isAncestorOf(focused))
            _content->setFocus(Qt::ActiveWindowFocusReason);
    }
    QMainWindow::changeEvent(event);
}

void HostWindow::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}
