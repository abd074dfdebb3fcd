/*
 * With glibc the heap is trimmed; elsewhere the function does nothing.
 */
#include "core/util/memory_trim.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace sorvane {

void TrimWorkingSet()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace sorvane
