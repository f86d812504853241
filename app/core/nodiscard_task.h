#pragma once

// Included before anything else in every file of the console (see app/CMakeLists.txt).
// A coroutine's task that is dropped starts the coroutine and then swallows whatever
// escapes it; declared [[nodiscard]] before QCoro defines it, the compiler warns about
// every such call. Start a task without waiting through coro::startDetached instead.
namespace QCoro {
template <typename T>
class [[nodiscard]] Task;
} // namespace QCoro
