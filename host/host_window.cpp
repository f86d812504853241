#include "host_window.h"

HostWindow::HostWindow(QWidget* appRoot)
{
    setWindowTitle(QStringLiteral("velmora"));
    move(10, 10);
    resize(1280, 720);
    setCentralWidget(appRoot);
}
