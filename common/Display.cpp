#include "common/Display.h"

#include "platform/Platform.h"

namespace dublora {

bool HasDisplay() {
  return !platform::GetEnv("DISPLAY").empty() || !platform::GetEnv("WAYLAND_DISPLAY").empty() ||
         !platform::GetEnv("QT_QPA_PLATFORM").empty();
}

}  // namespace dublora
