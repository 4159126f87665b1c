// Handing the heap's free pages back to the system.
#pragma once

namespace qh {

// Gives the pages that the heap holds free back to the system. The allocator
// keeps them after a burst of connections or requests (only the top of the
// heap shrinks by itself, and one live block there pins everything below);
// called when the server has fallen idle, not per request: it walks the heap.
void ReturnFreeMemory();

}  // namespace qh
