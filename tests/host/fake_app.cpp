// A stand-in for the app library. When the main window first shows, it prints one
// JSON line on stdout with what the host handed it and how the window stands, then
// closes the window.
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

bool pluginsRegistered = false;

class ReportingRoot : public QWidget {
public:
    ReportingRoot(QJsonArray arguments, bool pluginsFirst)
        : _arguments(std::move(arguments)), _pluginsFirst(pluginsFirst)
    {
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (_reported)
            return;
        _reported = true;
        // Read once the show has gone through.
        QTimer::singleShot(0, this, &ReportingRoot::reportAndClose);
    }

private:
    void reportAndClose()
    {
        QWidget* top = window();
        const QWindow* native = top->windowHandle();
        const QRect frame = top->frameGeometry();
        const QJsonObject report{
            {QStringLiteral("arguments"), _arguments},
            {QStringLiteral("pluginsFirst"), _pluginsFirst},
            {QStringLiteral("title"), top->windowTitle()},
            {QStringLiteral("desktopFileName"), QGuiApplication::desktopFileName()},
            {QStringLiteral("visible"), native && native->isVisible()},
            {QStringLiteral("state"), static_cast<int>(top->windowState())},
            {QStringLiteral("frame"), QJsonArray{frame.x(), frame.y(), frame.width(), frame.height()}},
            {QStringLiteral("devicePixelRatio"), native ? native->devicePixelRatio() : 0.0},
            {QStringLiteral("screen"), native && native->screen() ? native->screen()->name() : QString()},
        };
        std::printf("%s\n", QJsonDocument(report).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
        top->close();
    }

    QJsonArray _arguments;
    bool _pluginsFirst;
    bool _reported = false;
};

} // namespace

extern "C" Q_DECL_EXPORT void velmora_register_plugins()
{
    pluginsRegistered = true;
}

// Each argument as the hex of its bytes, so that the test sees exactly what arrived.
extern "C" Q_DECL_EXPORT QWidget* velmora_app_main(int argc, const char* const* argv)
{
    QJsonArray arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLatin1(QByteArray(argv[i]).toHex()));
    return new ReportingRoot(arguments, pluginsRegistered);
}
