/*
 * Hands out passive data ports. Take tries each port from min to max in turn, starting just after
 * the last success (or at a random point at first), and returns the first port that open accepts,
 * or 0.
 */
#include "server/ftp/passive_ports.h"

#include <random>
#include <utility>

namespace qh::ftp {

PassivePorts::PassivePorts() : next_(std::random_device()() % 65536u) {}

unsigned short PassivePorts::Take(unsigned short min, unsigned short max,
                                  const std::function<unsigned short(unsigned short)>& open) {
  if (min == 0 && max == 0) return open(0);
  if (max < min) std::swap(min, max);
  const unsigned span = max - min + 1u;
  for (unsigned i = 0; i < span; ++i) {
    // For example, with min 50000, max 50009 and next_ 7, it tries 50007, 50008, 50009, then
    // 50000; a success at offset 8 sets next_ to 9.
    const unsigned offset = (next_ + i) % span;
    if (const unsigned short port = open(static_cast<unsigned short>(min + offset))) {
      next_ = offset + 1;
      return port;
    }
  }
  return 0;
}

}  // namespace qh::ftp
