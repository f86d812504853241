#pragma once

#include <QMainWindow>

// The main window: it shows the app's root as its only content.
class HostWindow : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostWindow)
public:
    explicit HostWindow(QWidget* appRoot);
};
