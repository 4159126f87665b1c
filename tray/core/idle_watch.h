// Deciding whether the owner is away from the computer, so that the status
// test can sign in without counting as a visit.
//
// Where the desktop tells the global pointer position (X11), the owner is
// idle when the pointer has not moved since the last test. Where it does not
// (Wayland), the session's idle hint from logind decides; when neither is
// known, the owner counts as present.
#pragma once

#include <optional>

namespace qh::tray {

struct PointerPosition {
  int x = 0;
  int y = 0;
  bool operator==(const PointerPosition&) const = default;
};

// What the desktop can tell at one test.
struct IdleSample {
  std::optional<PointerPosition> pointer;  // the global pointer position, when known
  std::optional<bool> session_idle;        // logind's IdleHint, when known
};

class IdleWatch {
 public:
  // True when the owner is idle; remembers a pointer position that changed.
  bool OwnerIdle(const IdleSample& sample);

 private:
  std::optional<PointerPosition> last_pointer_;
};

}  // namespace qh::tray
