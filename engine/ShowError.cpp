#include "engine/ShowError.h"

#include <QApplication>

#include "common/Dialogs.h"
#include "common/MyLog.h"
#include "engine/_globals.h"

namespace dublora {

namespace {
int Show(const std::string& text, DialogButtons buttons) {
  if (CmdLineMode) {
    // The box shows its lines one below the other; in the log they would each
    // become an escape, so an error stays one readable line there.
    std::string oneLine;
    for (size_t i = 0; i < text.size(); ++i) {
      bool lineBreak = text.compare(i, 2, "\r\n") == 0;
      oneLine += lineBreak ? ' ' : text[i];
      if (lineBreak) ++i;
    }
    LogWrite("***Error: (Ingnored): " + oneLine);
    return idIgnore;
  }
  return UiDialogs().Message(QApplication::activeWindow(), kAppTitle, QString::fromStdString(text),
                             DialogIcon::Error, buttons);
}
}  // namespace

int ShowError(const std::string& text) { return Show(text, DialogButtons::OK); }
int ShowErrorAsk(const std::string& text) { return Show(text, DialogButtons::OKCancel); }

}  // namespace dublora
