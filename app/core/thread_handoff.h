#pragma once

// Work handed from one thread to another through Qt's event queue, thread pool or
// futures is ordered by Qt's own locks, which ThreadSanitizer does not see in a Qt not
// built for it. These say so: all that a thread did before a handOff() happens before
// what another does after a later takeOver(). One tag for all, so that a takeOver()
// needs nothing read from what was handed over. In other builds they are nothing.

// GCC tells with __SANITIZE_THREAD__, Clang with __has_feature (which Qt defines as 0
// where the compiler has none).
#if defined(__SANITIZE_THREAD__)
#define VELMORA_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELMORA_TSAN 1
#endif
#endif

#ifdef VELMORA_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace thread_handoff {

#ifdef VELMORA_TSAN
inline char tag;
#endif

inline void handOff()
{
#ifdef VELMORA_TSAN
    __tsan_release(&tag);
#endif
}

inline void takeOver()
{
#ifdef VELMORA_TSAN
    __tsan_acquire(&tag);
#endif
}

} // namespace thread_handoff
