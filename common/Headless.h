// Running without a display: unattended runs from cron, systemd timers or CI, where
// the windows exist on Qt's offscreen platform and nobody watches them.
#pragma once

#include "common/Display.h"

namespace dublora {

/// Silences the toolkit's own chatter (debug, info and warning messages such as
/// "This plugin does not support propagateSizeHints()"), so that standard error
/// carries only what the program itself reports. Critical and fatal messages still
/// go through. Call before the application object is created.
void QuietToolkitMessages();

}  // namespace dublora
