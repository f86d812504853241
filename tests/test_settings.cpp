#include "fixtures/files.h"
#include "fixtures/stand_in_hub.h"

#include "core/paths.h"
#include "core/settings.h"
#include "ui/icons.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>

namespace {

// Keeps order and duplicates, so one comparison with kLabels also catches a link that was added,
// lost or moved.
QStringList labelsOf(const Settings& settings)
{
    QStringList labels;
    for (const ContactLink& link : settings.contactLinks)
        labels << link.label;
    return labels;
}

const QStringList kLabels{QStringLiteral("WhatsApp Channel"), QStringLiteral("Telegram"), QStringLiteral("TikTok"),
                          QStringLiteral("Portfolio"), QStringLiteral("Email")};

} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void shippedFileNamesHubFactoryAccount();
    void builtInValuesHaveNoPassword();
    void everyIconIsInTheIconFont();
    void fileValuesOverBuiltIn_data();
    void fileValuesOverBuiltIn();
};

void TestSettings::shippedFileNamesHubFactoryAccount()
{
    const QJsonObject hub = StandInHub::settings();
    // Checked first because toString() gives an empty string for a missing value, and two empty
    // passwords would then compare as equal.
    QVERIFY(hub.value(QStringLiteral("adminPassword")).isString());
    const Settings& settings = Settings::current();
    QCOMPARE(settings.defaultUsername, hub.value(QStringLiteral("adminUsername")).toString());
    QCOMPARE(settings.defaultPassword, hub.value(QStringLiteral("adminPassword")).toString());
    QCOMPARE(labelsOf(settings), kLabels);

    // The console only reads its settings file.
    const QFile::Permissions permissions = QFile::permissions(paths::dataDir() + QStringLiteral("/settings.json"));
    QVERIFY(permissions & QFile::ReadOwner);
    // A write bit for the owner, the group or others is enough to fail.
    QVERIFY(!(permissions & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther)));
}

void TestSettings::builtInValuesHaveNoPassword()
{
    const Settings settings = Settings::builtIn();
    QCOMPARE(settings.defaultUsername, QStringLiteral("admin"));
    QVERIFY(settings.defaultPassword.isEmpty());
    QCOMPARE(settings.developerName, QStringLiteral("Dervalo"));
    QVERIFY(!settings.developerDescription.isEmpty());
    QCOMPARE(labelsOf(settings), kLabels);
    for (const ContactLink& link : settings.contactLinks) {
        // Strict parsing rejects a malformed address that the default tolerant mode would quietly
        // repair.
        const QUrl target(link.target, QUrl::StrictMode);
        QVERIFY2(target.isValid(), qPrintable(link.label));
        QCOMPARE(target.scheme(), link.label == u"Email" ? QStringLiteral("mailto") : QStringLiteral("https"));
        // The alpha check catches a colour written without its alpha byte: 0x112233 has alpha 0
        // and would be drawn fully transparent.
        QVERIFY2(!link.subtitle.isEmpty() && !link.icon.isEmpty() && qAlpha(link.color) == 255, qPrintable(link.label));
    }
    const ContactLink email = settings.link(QStringLiteral("Email"));
    // The link repeats the developer's address in its target and its subtitle, so all three have
    // to change together.
    QCOMPARE(email.target, QStringLiteral("mailto:") + settings.developerEmail);
    QCOMPARE(email.subtitle, settings.developerEmail);
    // front() needs a non-empty string, which the loop above has already established for each
    // subtitle.
    QCOMPARE(settings.link(QStringLiteral("Telegram")).subtitle.front(), u'@');
    QCOMPARE(settings.link(QStringLiteral("TikTok")).subtitle.front(), u'@');
    QCOMPARE(settings.link(QStringLiteral("Portfolio")).subtitle,
             QUrl(settings.link(QStringLiteral("Portfolio")).target).host());
}

void TestSettings::everyIconIsInTheIconFont()
{
    // A ligature the font lacks would show as its name, letter by letter.
    QVERIFY(icons::loadFont());
    // These names do not come from the contact links and are listed by hand; the icons of the
    // current links are added below.
    QStringList names{QStringLiteral("dns"), QStringLiteral("person_outline"), QStringLiteral("lock_outline"),
                      QStringLiteral("code"), QStringLiteral("open_in_new")};
    for (const ContactLink& link : Settings::current().contactLinks)
        names << link.icon;
    for (const QString& name : names) {
        QTextLayout layout(name, icons::font(24));
        // A text layout has no glyph runs until a line has been created between beginLayout() and
        // endLayout().
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        qsizetype glyphs = 0;
        for (const QGlyphRun& run : layout.glyphRuns())
            glyphs += run.glyphIndexes().size();
        // With its ligature "code" is one glyph; without it, four letters. Zero glyphs fail as
        // well.
        QVERIFY2(glyphs == 1, qPrintable(name));
    }
}

void TestSettings::fileValuesOverBuiltIn_data()
{
    QTest::addColumn<QByteArray>("file"); // "-" for no file at all
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("developerName");
    QTest::addColumn<QString>("telegramTarget");
    QTest::addColumn<QRgb>("telegramColor");
    QTest::addColumn<bool>("notifyNewSignups");

    const Settings builtIn = Settings::builtIn();
    const ContactLink telegram = builtIn.link(QStringLiteral("Telegram"));
    QTest::newRow("no file") << QByteArray("-") << "" << builtIn.developerName << telegram.target << telegram.color
                             << true;
    // Text that does not parse and, in the next row, valid JSON that is not an object must both
    // act like a missing file.
    QTest::newRow("not JSON") << QByteArray("{ nope") << "" << builtIn.developerName << telegram.target
                              << telegram.color << true;
    QTest::newRow("not an object") << QByteArray("[]") << "" << builtIn.developerName << telegram.target
                                   << telegram.color << true;
    // Each value is of a wrong type or, for the colour, an unreadable text. They fall back one by
    // one, and even the string "false" must not switch the notification off.
    QTest::newRow("values of the wrong kind keep theirs")
        << QByteArray(R"({"defaultLogin":{"password":7},"developer":{"name":["x"]},"notifyNewSignups":"false",
                          "contactLinks":[{"label":"Telegram","target":false,"color":"no colour"}]})")
        << "" << builtIn.developerName << telegram.target << telegram.color << true;
    // The colour is read as alpha, red, green, blue, so "#FF112233" becomes 0xFF112233. The
    // unknown label must add no link, since the test compares the labels with kLabels afterwards.
    QTest::newRow("values by label, others unchanged")
        << QByteArray(R"({"defaultLogin":{"password":"s3cret"},"developer":{"name":"Dervalo"},"notifyNewSignups":false,
                          "contactLinks":[{"label":"Telegram","target":"https://t.me/other","color":"#FF112233"},
                                          {"label":"Mastodon","target":"https://example.org/@x"}]})")
        << "s3cret"
        << "Dervalo"
        << "https://t.me/other" << QRgb(0xFF112233) << false;
}

void TestSettings::fileValuesOverBuiltIn()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, password);
    QFETCH(QString, developerName);
    QFETCH(QString, telegramTarget);
    QFETCH(QRgb, telegramColor);
    QFETCH(bool, notifyNewSignups);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    // For "-" nothing is written, so load() gets a path inside an existing folder where no file
    // is.
    if (file != "-")
        QVERIFY(writeFile(path, file));

    const Settings settings = Settings::load(path);
    const Settings builtIn = Settings::builtIn();
    QCOMPARE(settings.defaultPassword, password);
    QCOMPARE(settings.defaultUsername, builtIn.defaultUsername);
    QCOMPARE(settings.developerName, developerName);
    QCOMPARE(labelsOf(settings), kLabels);
    const ContactLink telegram = settings.link(QStringLiteral("Telegram"));
    QCOMPARE(telegram.target, telegramTarget);
    QCOMPARE(telegram.color, telegramColor);
    // No row gives a subtitle, so it must survive even when the same link's target and colour are
    // replaced.
    QCOMPARE(telegram.subtitle, builtIn.link(QStringLiteral("Telegram")).subtitle);
    QCOMPARE(settings.link(QStringLiteral("Email")).target, builtIn.link(QStringLiteral("Email")).target);
    QCOMPARE(settings.notifyNewSignups, notifyNewSignups);
}

// Fonts and text layout need a GUI application, which this macro creates before the tests run.
QTEST_MAIN(TestSettings)
#include "test_settings.moc"
