#pragma once

#include <QString>

#include <functional>

// The one sink for diagnostic lines ("[BOOT] ...", "[API] ...", "[SERVER] ...").
// Every line goes to the standard error stream; a listener (tests) sees it too.
// Secrets never reach it.
namespace debug_console {

void print(const QString& line);

using Listener = std::function<void(const QString&)>;
// Replaces the listener; an empty one removes it.
void setListener(Listener listener);

} // namespace debug_console
