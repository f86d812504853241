#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// A Node.js server run for a benchmark: ready once it prints "... listening on
// http://127.0.0.1:PORT"; its further output lines wait for waitForLine. Ended when
// this object goes.
class NodeServer {
public:
    NodeServer(const QString& script, const QStringList& arguments, const QProcessEnvironment& environment);
    ~NodeServer();
    NodeServer(const NodeServer&) = delete;
    NodeServer& operator=(const NodeServer&) = delete;

    // Empty when the server did not come up within 30 s.
    const QString& baseUrl() const { return _baseUrl; }

    void send(const QByteArray& line);
    // The next output line that matches, the lines before it dropped; empty when none
    // came in time. Runs the event loop meanwhile.
    QRegularExpressionMatch waitForLine(const QRegularExpression& pattern, int timeoutMs = 30000);

private:
    QProcess _process;
    QStringList _lines;
    QString _baseUrl;
};
