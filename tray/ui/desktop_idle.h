// What the desktop tells about the owner's presence (see tray/core/idle_watch.h).
#pragma once

#include "tray/core/idle_watch.h"

namespace qh::tray {

// The global pointer position where the windowing system tells it (X11); on
// Wayland, which does not, the login session's IdleHint from logind.
IdleSample SampleDesktop();

}  // namespace qh::tray
