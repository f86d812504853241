#include "heap.h"

// Before the test below: a C library header is what defines __GLIBC__.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace heap {

namespace {

// glibc's own starting threshold, kept fixed.
constexpr int kMmapThresholdBytes = 128 * 1024;

} // namespace

void mapLargeBlocksApart()
{
#if defined(__GLIBC__)
    // Set once: a fixed threshold also stops glibc from moving it. glibc's mallopt takes
    // the main arena's lock; what it marks unsafe is malloc's own first set-up, long done
    // by the time a hub client exists.
    [[maybe_unused]] static const bool set =
        mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes) != 0; // NOLINT(concurrency-mt-unsafe)
#endif
}

void trim()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace heap
