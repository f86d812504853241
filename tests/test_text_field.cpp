/*
 * Types into TextField widgets with synthetic key clicks and checks what they store and what they
 * display, including that focus given to the outer field ends on its inner line edit.
 */
#include "ui/text_field.h"

#include <QLineEdit>
#include <QTest>

class TestTextField : public QObject {
    Q_OBJECT
private slots:
    void obscuredFieldShowsOneBulletPerLetter();
    void typingReachesTheFieldThroughItsFocus();
};

void TestTextField::obscuredFieldShowsOneBulletPerLetter()
{
    TextField field(QStringLiteral("Password"));
    field.setObscured(true);
    field.show();
    field.setFocus();
    QTest::keyClicks(field.edit(), QStringLiteral("ab c"));
    QCOMPARE(field.text(), QStringLiteral("ab c"));
    // The space counts too: "ab c" is four characters, so four bullets show while text() still
    // returns the real text.
    QCOMPARE(field.edit()->displayText(), QString(4, QChar(0x2022)));
}

void TestTextField::typingReachesTheFieldThroughItsFocus()
{
    QWidget window;
    auto* first = new TextField(QStringLiteral("Username"), &window);
    auto* second = new TextField(QStringLiteral("Other"), &window);
    second->move(0, 60);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    first->setFocus();
    QTRY_VERIFY(first->edit()->hasFocus());
    // The keys go to whatever widget holds the application's focus, so focus stuck on the outer
    // field would be noticed.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("admin"));
    QCOMPARE(first->text(), QStringLiteral("admin"));
    QCOMPARE(second->text(), QString());
}

QTEST_MAIN(TestTextField)
#include "test_text_field.moc"
