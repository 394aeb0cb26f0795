/*
 * Shows an engine error in a box titled with the app name over the active window and returns the
 * button pressed; in command-line mode the text goes to the log instead and Ignore comes back.
 */
#include "engine/ShowError.h"

#include <QApplication>

#include "common/Dialogs.h"
#include "common/MyLog.h"
#include "engine/JobStart.h"
#include "engine/_globals.h"

namespace dublora {

namespace {
int Show(const std::string& text, DialogButtons buttons) {
  if (CmdLineMode) {
    LogIgnoredError(text);
    return idIgnore;
  }
  return UiDialogs().Message(QApplication::activeWindow(), kAppTitle, QString::fromStdString(text),
                             DialogIcon::Error, buttons);
}
}  // namespace

int ShowError(const std::string& text) { return Show(text, DialogButtons::OK); }
int ShowErrorAsk(const std::string& text) { return Show(text, DialogButtons::OKCancel); }

}  // namespace dublora
