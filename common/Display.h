// Whether anybody can see a window.
#pragma once

namespace dublora {

/// True when a display named by WAYLAND_DISPLAY or DISPLAY accepts a connection, or
/// when QT_QPA_PLATFORM asks for the offscreen platform (the window tests do).
/// Anything else is no display, whatever QT_QPA_PLATFORM says.
bool HasDisplay();

}  // namespace dublora
