#pragma once

#include <QString>

#include <functional>

// The one sink for diagnostic lines ("[BOOT] ...", "[API] ...", "[SERVER] ...").
// Every line goes to the standard error stream, written off the caller's thread so
// that printing never waits for the stream: past kDebugQueueMaxBytes of lines
// waiting, lines are dropped and their count written once the stream takes them
// again. A listener (tests) sees every line at once. Secrets never reach it.
namespace debug_console {

void print(const QString& line);

using Listener = std::function<void(const QString&)>;
// Replaces the listener; an empty one removes it.
void setListener(Listener listener);

} // namespace debug_console
