#pragma once

#include <QColor>
#include <QList>
#include <QString>

// One of the developer's contact links.
struct ContactLink {
    QString label;
    QString subtitle;
    QString target; // the link a click opens
    QRgb color = 0;
    QString icon; // Material icon name
};

// The console's settings, read from the read-only data/settings.json. The built-in
// values are the committed settings file compiled into the library; the data file,
// which the build writes from it, adds the default-login password of the hub's
// factory account. That password has no built-in value.
struct Settings {
    QString defaultUsername;
    QString defaultPassword; // empty when the settings file gives none
    QString developerName;
    QString developerDescription;
    QString developerEmail;
    // Fixed labels in a fixed order: "WhatsApp Channel", "Telegram", "TikTok",
    // "Portfolio", "Email".
    QList<ContactLink> contactLinks;
    // A desktop notice when a reload brings sign-ups that wait for approval.
    bool notifyNewSignups = true;

    // The entry with this label, or an empty one.
    ContactLink link(const QString& label) const;

    static Settings builtIn();
    // The values of the file at `path` over the built-in ones: a value that is
    // missing or of the wrong kind keeps its built-in value, and a contact link
    // changes only the entry with its label.
    static Settings load(const QString& path);
    // data/settings.json, read once.
    static const Settings& current();
};
