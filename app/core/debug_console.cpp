#include "debug_console.h"

#include <cstdio>

namespace debug_console {

namespace {
Listener& listener()
{
    static Listener instance;
    return instance;
}
} // namespace

void print(const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    if (listener())
        listener()(line);
}

void setListener(Listener l)
{
    listener() = std::move(l);
}

} // namespace debug_console
