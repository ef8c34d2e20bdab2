#include "platform/MemoryTuning.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace parloo {

void TuneAllocatorForLongRuns()
{
#if defined(__GLIBC__)
    // A block of 128 KiB or more (a page, a picture, a history) is mapped on its own and given
    // back when freed; setting the value also keeps it from rising after such a block is freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // Free memory at the top of an arena beyond this goes back to the system.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024);
    // The workers share a few arenas rather than each keeping one.
    mallopt(M_ARENA_MAX, 2);
#endif
}

}  // namespace parloo
