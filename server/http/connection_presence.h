// Who is told when a listener's first connection opens and when its last has
// gone, so that work needed only while requests can arrive runs only then.
#pragma once

namespace qh {

struct ConnectionPresence {
  void (*first_opened)() = nullptr;
  void (*all_gone)() = nullptr;  // at the sweep that finds no connection left
};

// Set once at start, before any listener opens; read on the request thread.
inline ConnectionPresence connection_presence;

}  // namespace qh
