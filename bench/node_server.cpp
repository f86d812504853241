/*
 * Runs a script under node as a child process and turns its standard output into a queue of
 * trimmed lines. The constructor waits, with the event loop running, until the listening line
 * gives the address; later waits consume the same queue from its front.
 */
#include "node_server.h"

#include "measure.h"

NodeServer::NodeServer(const QString& script, const QStringList& arguments, const QProcessEnvironment& environment)
{
    _process.setProcessEnvironment(environment);
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&_process, &QProcess::readyReadStandardOutput, &_process, [this] {
        // A partial line stays in the process's buffer until its newline comes, so patterns meet
        // whole lines only.
        while (_process.canReadLine())
            _lines << QString::fromUtf8(_process.readLine()).trimmed();
    });
    _process.start(QStringLiteral("node"), QStringList{script} + arguments);
    _baseUrl = waitForLine(QRegularExpression(QStringLiteral(R"(listening on (http://127\.0\.0\.1:\d+))"))).captured(1);
}

NodeServer::~NodeServer()
{
    _process.terminate();
    if (!_process.waitForFinished(5000))
        _process.kill();
    _process.waitForFinished();
}

void NodeServer::send(const QByteArray& line)
{
    _process.write(line + '\n');
}

QRegularExpressionMatch NodeServer::waitForLine(const QRegularExpression& pattern, int timeoutMs)
{
    QRegularExpressionMatch found;
    measure::waitUntil(
        [&] {
            while (!found.hasMatch() && !_lines.isEmpty())
                found = pattern.match(_lines.takeFirst());
            // A server that has exited ends the wait early instead of using up the timeout.
            return found.hasMatch() || _process.state() == QProcess::NotRunning;
        },
        timeoutMs);
    return found;
}
