#include "settings.h"

#include "debug_console.h"
#include "paths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <variant>

namespace {

void readText(const QJsonObject& object, const QString& key, QString& target)
{
    // A missing key gives an undefined value, which is not a string, so the target keeps what the
    // earlier layer put there.
    const QJsonValue value = object.value(key);
    if (value.isString())
        target = value.toString();
}

void readBool(const QJsonObject& object, const QString& key, bool& target)
{
    const QJsonValue value = object.value(key);
    if (value.isBool())
        target = value.toBool();
}

void readColor(const QJsonObject& object, const QString& key, QRgb& target)
{
    // A missing or non-string value becomes an empty text, which is no valid colour. A colour
    // without alpha is stored opaque: "#102030" becomes 0xff102030.
    const QColor color = QColor::fromString(object.value(key).toString());
    if (color.isValid())
        target = color.rgba();
}

void apply(const QJsonObject& json, Settings& settings)
{
    const QJsonObject login = json.value(QStringLiteral("defaultLogin")).toObject();
    readText(login, QStringLiteral("username"), settings.defaultUsername);
    readText(login, QStringLiteral("password"), settings.defaultPassword);

    const QJsonObject developer = json.value(QStringLiteral("developer")).toObject();
    readText(developer, QStringLiteral("name"), settings.developerName);
    readText(developer, QStringLiteral("description"), settings.developerDescription);
    readText(developer, QStringLiteral("email"), settings.developerEmail);
    readBool(json, QStringLiteral("notifyNewSignups"), settings.notifyNewSignups);

    const QJsonArray links = json.value(QStringLiteral("contactLinks")).toArray();
    for (const auto& entry : links) {
        const QJsonObject object = entry.toObject();
        const QString label = object.value(QStringLiteral("label")).toString();
        for (ContactLink& link : settings.contactLinks) {
            if (link.label != label)
                continue;
            readText(object, QStringLiteral("subtitle"), link.subtitle);
            readText(object, QStringLiteral("target"), link.target);
            readColor(object, QStringLiteral("color"), link.color);
            readText(object, QStringLiteral("icon"), link.icon);
        }
    }
}

// The file's JSON object, or a text that says why there is none.
std::variant<QJsonObject, QString> readObject(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        return error.errorString();
    if (!document.isObject())
        return QStringLiteral("not a JSON object");
    return document.object();
}

} // namespace

ContactLink Settings::link(const QString& label) const
{
    for (const ContactLink& link : contactLinks) {
        if (link.label == label)
            return link;
    }
    return {};
}

Settings Settings::builtIn()
{
    Settings settings;
    // The labels have to exist before apply runs, because it only fills entries it finds.
    for (const char* label : {"WhatsApp Channel", "Telegram", "TikTok", "Portfolio", "Email"})
        settings.contactLinks.append(ContactLink{QString::fromLatin1(label), {}, {}, 0, {}});
    // The committed settings file, compiled in.
    const auto json = readObject(QStringLiteral(":/settings.json"));
    if (const auto* object = std::get_if<QJsonObject>(&json))
        apply(*object, settings);
    return settings;
}

Settings Settings::load(const QString& path)
{
    Settings settings = builtIn();
    const auto json = readObject(path);
    if (const auto* reason = std::get_if<QString>(&json)) {
        debug_console::print(
            QStringLiteral("[SETTINGS] %1 is not usable (%2); built-in values are used").arg(path, *reason));
        return settings;
    }
    apply(std::get<QJsonObject>(json), settings);
    return settings;
}

const Settings& Settings::current()
{
    // Loaded on the first call, so later edits to the file take effect after a restart. The
    // application object has to exist by then, since the folder is derived from the executable's
    // path.
    static const Settings settings = load(paths::dataDir() + QStringLiteral("/settings.json"));
    return settings;
}
