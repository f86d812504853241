// The floor of the console's start: a bare Qt Widgets window of the console's size
// and place, with the same first-frame report (VELMORA_REPORT_FIRST_FRAME=1).
#include "first_frame_report.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.move(10, 10);
    window.resize(1280, 720);
    window.winId(); // creates the native window, still hidden
    FirstFrameReport::watchIfAsked(window);
    window.show();
    return QApplication::exec();
}
