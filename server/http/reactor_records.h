// The event loop's record of each socket, made ahead in one piece.
#pragma once

#include <asio.hpp>
#include <cstddef>

namespace qh {

// Makes count of the event loop's per-socket records now, side by side.
// Asio keeps a socket's record for the next socket when it closes and never
// frees it; records made one by one during a burst of connections would lie
// scattered among the connections' buffers and pin every page of the heap
// that those buffers free again. Made together here, the burst reuses them.
void ReserveReactorRecords(const asio::any_io_executor& executor, std::size_t count);

}  // namespace qh
