/*
 * Asks malloc_trim, with no padding kept, to release free heap pages.
 */
#include "server/http/free_memory.h"

#include <malloc.h>

namespace qh {

void ReturnFreeMemory() {
  malloc_trim(0);
}

}  // namespace qh
