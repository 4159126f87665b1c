/*
 * Pointer positions decide idleness when known: unmoved since the previous known position means
 * idle; otherwise logind's hint decides, defaulting to present.
 */
#include "tray/core/idle_watch.h"

namespace qh::tray {

bool IdleWatch::OwnerIdle(const IdleSample& sample) {
  if (sample.pointer) {
    if (last_pointer_ == sample.pointer) return true;
    last_pointer_ = sample.pointer;
    return false;
  }
  return sample.session_idle.value_or(false);
}

}  // namespace qh::tray
