#pragma once

#include <QUrl>

#include <QCoroTask>

#include <chrono>

// One check of the hub's health with a client of its own: healthy only for a 200
// reply whose body is a JSON object with "status" equal to "ok". Any failure counts
// as not healthy; never raises.
namespace health_check {

struct Limits {
    // For the request to go out on a connection.
    std::chrono::milliseconds connect;
    // For a reply that stops delivering bytes.
    std::chrono::milliseconds reply;
};

QCoro::Task<bool> isHealthy(QUrl url, Limits limits);

} // namespace health_check
