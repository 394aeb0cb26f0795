// Whether anybody can see a window.
#pragma once

namespace dublora {

/// True when a display can be used, or when QT_QPA_PLATFORM names a platform to use
/// anyway (the window tests ask for the offscreen one that way).
bool HasDisplay();

}  // namespace dublora
