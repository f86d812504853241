#pragma once

#include "node_server.h"

#include <QString>
#include <QTemporaryDir>

class ApiService;

// The stand-in hub seeded at scale (HUB_SEED=scale), with a data folder of its own, on
// a free loopback port.
class ScaledHub {
public:
    ScaledHub();
    ScaledHub(const ScaledHub&) = delete;
    ScaledHub& operator=(const ScaledHub&) = delete;

    // Empty when the hub did not come up.
    const QString& baseUrl() const { return _server.baseUrl(); }
    NodeServer& server() { return _server; }

    // Signs the hub's factory administrator in through `api`, whose base URL may be a
    // relay in front of the hub; false when that failed.
    static bool signIn(ApiService& api);

private:
    static QProcessEnvironment environment(const QString& dataFolder);

    QTemporaryDir _data;
    NodeServer _server;
};
