#include "common/Display.h"

#include "platform/Platform.h"

namespace dublora {

bool HasDisplay() {
  // Windows nobody sees, asked for on purpose (the window tests, a scripted check).
  if (platform::GetEnv("QT_QPA_PLATFORM").rfind("offscreen", 0) == 0) return true;
  // A display only counts when it answers: a stale DISPLAY, or a platform asked for
  // with no display at all, would otherwise end the program inside the toolkit.
  const std::string x = platform::GetEnv("DISPLAY");
  const std::string wayland = platform::GetEnv("WAYLAND_DISPLAY");
  return (!wayland.empty() && platform::WaylandDisplayReachable(wayland)) ||
         (!x.empty() && platform::XDisplayReachable(x));
}

}  // namespace dublora
