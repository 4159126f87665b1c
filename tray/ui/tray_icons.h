// The four tray icon pictures, drawn in the colours of the default style.
#pragma once

#include <QIcon>

#include "tray/core/poll_step.h"

namespace qh::tray {

QIcon TrayIconPicture(TrayIcon icon);

}  // namespace qh::tray
