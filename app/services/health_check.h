#pragma once

#include <QUrl>

#include <QCoroTask>

#include <chrono>

// One check of the hub's health on a connection of its own: healthy only for a 200
// reply whose body is a JSON object with "status" equal to "ok". Any failure counts
// as not healthy; never raises.
namespace health_check {

struct Limits {
    // For the connection to be made.
    std::chrono::milliseconds connect;
    // From the connection made to the reply's end, however its bytes arrive.
    std::chrono::milliseconds reply;
};

QCoro::Task<bool> isHealthy(QUrl url, Limits limits);

} // namespace health_check
