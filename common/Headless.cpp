#include "common/Headless.h"

#include <QtGlobal>

#include "platform/Platform.h"

namespace dublora {

namespace {

QtMessageHandler previousHandler = nullptr;

// The offscreen platform complains about things that only matter on a screen; in an
// unattended run those lines would bury the program's own messages.
void DropChatter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) return;
  if (previousHandler) previousHandler(type, context, message);
}

}  // namespace

void QuietToolkitMessages() {
  QtMessageHandler previous = qInstallMessageHandler(DropChatter);
  if (previous != DropChatter) previousHandler = previous;
}

}  // namespace dublora
