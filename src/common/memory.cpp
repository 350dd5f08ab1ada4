/*
 * Asks glibc or the Windows runtime to give back unused heap memory; elsewhere does nothing.
 */
#include "common/memory.h"

#include <cstdlib>  // for __GLIBC__

#if defined(__GLIBC__) || defined(_WIN32)
#include <malloc.h>
#endif

namespace infobot {

void ReleaseFreedMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#elif defined(_WIN32)
    ::_heapmin();
#endif
}

}  // namespace infobot
