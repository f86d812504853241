// The main window as a real window on the offscreen platform.
#include "host_window.h"

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Content with one field, counting its paints.
class Content : public QWidget {
public:
    Content() : field(new QLineEdit(this))
    {
        field->setObjectName(QStringLiteral("field"));
        field->setAccessibleName(QStringLiteral("Field"));
        (new QVBoxLayout(this))->addWidget(field);
    }

    QLineEdit* field;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

bool focusIsIn(const QWidget* content)
{
    const QWidget* focused = QApplication::focusWidget();
    return focused && (focused == content || content->isAncestorOf(focused));
}

} // namespace

class TestHostWindow : public QObject {
    Q_OBJECT
private slots:
    void opensHiddenThenShowsNormally();
    void focusGoesToTheContentOnActivation();
    void opensCentredOnThePointersScreen_data();
    void opensCentredOnThePointersScreen();
};

void TestHostWindow::opensHiddenThenShowsNormally()
{
    auto* content = new Content;
    HostWindow window(QColor(0x0A, 0x0E, 0x1A));
    // The content comes after the first frame, which shows the background alone.
    QImage firstFrame;
    window.afterFirstFrame([&] {
        firstFrame = window.grab().toImage();
        window.setContent(content);
    });
    // A state asked for before the first frame does not stick: the window shows normally.
    window.setWindowState(Qt::WindowMinimized);
    QVERIFY(window.open(QPoint(10, 10), QSize(1280, 720)));

    QVERIFY(window.windowHandle());
    QVERIFY(!window.windowHandle()->isVisible());
    QVERIFY(!window.isVisible());
    QCOMPARE(content->paints, 0);

    QTRY_VERIFY(window.windowHandle()->isVisible());
    QTRY_VERIFY(!firstFrame.isNull());
    QCOMPARE(firstFrame.pixelColor(firstFrame.rect().center()), QColor(0x0A, 0x0E, 0x1A));
    QCOMPARE(window.windowState(), Qt::WindowNoState);
    QCOMPARE(window.windowTitle(), QStringLiteral("velmora"));
    QCOMPARE(window.frameGeometry(), QRect(10, 10, 1280, 720));
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(content->paints > 0);
    QCOMPARE(content->size(), window.centralWidget()->size());
    QVERIFY(window.rect().contains(content->geometry()));
}

void TestHostWindow::focusGoesToTheContentOnActivation()
{
    auto* content = new Content;
    HostWindow window(Qt::black);
    window.setContent(content);
    QVERIFY(window.open(QPoint(10, 10), QSize(1280, 720)));
    QTRY_VERIFY(window.isActiveWindow());
    QTRY_VERIFY(focusIsIn(content));

    QWidget other;
    other.setWindowTitle(QStringLiteral("other"));
    const auto activate = [](QWidget& w) {
        w.show();
        w.activateWindow();
        return QTest::qWaitForWindowActive(&w);
    };

    // A field of the content that has the focus keeps it across a switch of windows.
    content->field->setFocus();
    QVERIFY(activate(other));
    QVERIFY(activate(window));
    QCOMPARE(QApplication::focusWidget(), content->field);

    // Focus that left the content comes back to it with the next activation.
    window.setFocus();
    QCOMPARE(QApplication::focusWidget(), &window);
    QVERIFY(activate(other));
    QVERIFY(activate(window));
    QVERIFY(focusIsIn(content));
}

void TestHostWindow::opensCentredOnThePointersScreen_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QRect>("frame");

    // The screens of three_screens.json: 1920 x 1080 at 0,0; 1024 x 600 at 1920,0;
    // 1600 x 900 at 0,1080.
    QTest::newRow("wide screen") << QPoint(100, 100) << QRect(320, 180, 1280, 720);
    QTest::newRow("small screen: the size fits it") << QPoint(2500, 300) << QRect(1920, 0, 1024, 600);
    QTest::newRow("screen below") << QPoint(1500, 1900) << QRect(160, 1170, 1280, 720);
}

void TestHostWindow::opensCentredOnThePointersScreen()
{
    QFETCH(QPoint, pointer);
    QFETCH(QRect, frame);
    QCOMPARE(QGuiApplication::screens().size(), 3);
    QCursor::setPos(pointer);

    const QRect placement = HostWindow::firstPlacement(QSize(1280, 720));
    QCOMPARE(placement, frame);
    HostWindow window(Qt::black);
    window.setContent(new Content);
    QVERIFY(window.open(placement.topLeft(), placement.size()));
    QTRY_VERIFY(window.isVisible());
    QCOMPARE(window.frameGeometry(), frame);
    QCOMPARE(window.screen(), QGuiApplication::screenAt(pointer));
}

QTEST_MAIN(TestHostWindow)
#include "test_host_window.moc"
