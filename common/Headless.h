// Running without a display: unattended runs from cron, systemd timers or CI, where
// the windows exist on Qt's offscreen platform and nobody watches them.
#pragma once

namespace dublora {

/// True when a display can be used, or when QT_QPA_PLATFORM names a platform to use
/// anyway (the window tests ask for the offscreen one that way).
bool HasDisplay();

/// Silences the toolkit's own chatter (debug, info and warning messages such as
/// "This plugin does not support propagateSizeHints()"), so that standard error
/// carries only what the program itself reports. Critical and fatal messages still
/// go through. Call before the application object is created.
void QuietToolkitMessages();

}  // namespace dublora
