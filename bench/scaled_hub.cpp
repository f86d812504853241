/*
 * Starts the hub's script through NodeServer in an environment adapted from the caller's, and
 * signs its administrator in with the credentials kept in the source tree's settings file.
 */
#include "scaled_hub.h"

#include "fixtures/coro_test.h"
#include "services/api_service.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

// _data is declared before _server, so the folder exists when the server starts and is removed
// only after the server has ended.
ScaledHub::ScaledHub()
    : _server(QStringLiteral(VELMORA_SOURCE_DIR "/server_core/src/index.js"), {}, environment(_data.path()))
{
}

QProcessEnvironment ScaledHub::environment(const QString& dataFolder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HUB_SEED"), QStringLiteral("scale"));
    // Port 0 lets the system pick a free port; the base URL comes from the line the server prints.
    environment.insert(QStringLiteral("HUB_PORT"), QStringLiteral("0"));
    environment.insert(QStringLiteral("HUB_DATA_DIR"), dataFolder);
    // Taken out so that values set in the caller's shell do not reach the hub.
    environment.remove(QStringLiteral("HUB_SETTINGS"));
    environment.remove(QStringLiteral("HUB_UPDATE"));
    return environment;
}

bool ScaledHub::signIn(ApiService& api)
{
    QFile file(QStringLiteral(VELMORA_SOURCE_DIR "/server_core/settings.json"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject settings = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject body{{QStringLiteral("username"), settings.value(QStringLiteral("adminUsername"))},
                           {QStringLiteral("password"), settings.value(QStringLiteral("adminPassword"))}};
    const auto reply = runToEnd(api.post(QStringLiteral("/api/auth/login"), body));
    if (!reply.value)
        return false;
    api.token = reply.value->value(QStringLiteral("token")).toString();
    // A reply without a token leaves an empty string here, which counts as a failed sign-in.
    return !api.token->isEmpty();
}
