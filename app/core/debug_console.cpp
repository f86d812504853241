#include "debug_console.h"

#include "constants.h"
#include "shown_text.h"

#include <QByteArray>
#include <QFile>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace debug_console {

namespace {

// The lines on their way out. A thread of its own writes them, so that a standard
// error stream that nobody reads (a paused terminal, a stuck launcher) holds up that
// thread alone. Once the queue is full, lines are dropped until it has drained, and
// then their count is written.
class Queue {
public:
    Queue()
    {
        std::thread([this] { run(); }).detach();
    }

    void push(QByteArray line)
    {
        const std::lock_guard lock(_mutex);
        if (_dropped > 0 || _bytes + line.size() > constants::kDebugQueueMaxBytes) {
            ++_dropped;
            _changed.notify_all();
            return;
        }
        _bytes += line.size();
        _lines.push_back(std::move(line));
        _changed.notify_all();
    }

    // Waits, up to `limit`, until everything queued has been written.
    void drain(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(_mutex);
        _changed.wait_for(lock, limit, [this] { return _bytes == 0 && _dropped == 0; });
    }

private:
    void run()
    {
        // The standard error stream unbuffered, around the C library's buffer and its
        // lock, so that a write held up by an unread stream holds nothing else. With no
        // stream, or a broken one, the lines go nowhere.
        QFile err;
        (void)err.open(2, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
        const auto writeOut = [&err](const QByteArray& bytes) {
            if (err.isOpen())
                err.write(bytes);
        };
        std::unique_lock lock(_mutex);
        for (;;) {
            _changed.wait(lock, [this] { return !_lines.empty() || _dropped > 0; });
            if (!_lines.empty()) {
                const QByteArray line = _lines.front();
                lock.unlock();
                writeOut(line);
                lock.lock();
                _lines.pop_front();
                _bytes -= line.size();
            }
            if (_lines.empty() && _dropped > 0) {
                const QByteArray notice = QByteArray("[CONSOLE] ") + QByteArray::number(_dropped)
                                          + " lines dropped: the standard error stream was not being read\n";
                lock.unlock();
                writeOut(notice);
                lock.lock();
                _dropped = 0;
            }
            _changed.notify_all();
        }
    }

    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<QByteArray> _lines;
    qsizetype _bytes = 0; // of the lines queued, the one being written included
    qint64 _dropped = 0;
};

Queue& queue()
{
    // Never destroyed: its thread may be held in a write when the process ends.
    static Queue* instance = new Queue;
    // What is still queued at the end gets a moment to go out.
    static const struct Drain {
        ~Drain() { instance->drain(std::chrono::milliseconds(500)); }
    } drainAtExit;
    return *instance;
}

// What a line may hold of the hub's output: no control characters that could move a
// terminal's cursor or start an escape sequence (tabs and the line breaks of relayed
// output stay), and a readable length.
QString printable(const QString& line)
{
    QString shown = cutText(line, constants::kDebugLineMaxChars);
    for (QChar& c : shown) {
        if (c.category() == QChar::Other_Control && c != u'\t' && c != u'\n')
            c = QChar::ReplacementCharacter;
    }
    return shown;
}

Listener& listener()
{
    static Listener instance;
    return instance;
}

} // namespace

void print(const QString& line)
{
    const QString shown = printable(line);
    queue().push(shown.toUtf8() + '\n');
    if (listener())
        listener()(shown);
}

void setListener(Listener l)
{
    listener() = std::move(l);
}

} // namespace debug_console
