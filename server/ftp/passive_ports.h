// The ports handed out for passive data connections, shared by every control
// connection of one listener.
//
// Ports of a configured range are taken in turn, each search starting after
// the port taken last: a port just used has its closed connection waiting out
// TIME_WAIT, and taking the others first lets the range serve many transfers
// in a row. The first search starts at a random place of the range.
#pragma once

#include <functional>

namespace qh::ftp {

class PassivePorts {
 public:
  PassivePorts();

  // Offers the ports of [min, max] to open in turn until it succeeds (min and
  // max 0: port 0 once, the system's choice). The port that opened, or 0 when
  // none did. open returns the bound port, or 0 when it failed.
  unsigned short Take(unsigned short min, unsigned short max,
                      const std::function<unsigned short(unsigned short)>& open);

 private:
  unsigned next_;  // offset into the range where the next search starts
};

}  // namespace qh::ftp
