/*
 * Holds the three implementations of the dialog seam and the switch that picks one. UiDialogs
 * hands out whatever Current holds, and SetUiDialogs replaces it. The toolkit version shows real
 * modal boxes and pickers, the headless one writes to standard error, and the scripted one replays
 * queued answers while recording every call. HarmlessAnswer is the shared fallback.
 */
#include "common/Dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>
#include <cstdio>

namespace dublora {

namespace {

// A function-local static, so the toolkit object is built on the first call and every later call
// returns the same pointer that SetUiDialogs overwrites.
std::shared_ptr<Dialogs>& Current() {
  static std::shared_ptr<Dialogs> current = MakeToolkitDialogs();
  return current;
}

class ToolkitDialogs : public Dialogs {
 public:
  int Message(QWidget* owner, const QString& caption, const QString& text, DialogIcon icon,
              DialogButtons buttons) override {
    QMessageBox box(owner ? owner : QApplication::activeWindow());
    box.setWindowTitle(caption);
    box.setText(text);
    switch (icon) {
      case DialogIcon::None: box.setIcon(QMessageBox::NoIcon); break;
      case DialogIcon::Error: box.setIcon(QMessageBox::Critical); break;
      case DialogIcon::Warning: box.setIcon(QMessageBox::Warning); break;
      case DialogIcon::Question: box.setIcon(QMessageBox::Question); break;
      case DialogIcon::Information: box.setIcon(QMessageBox::Information); break;
    }
    switch (buttons) {
      case DialogButtons::OK: box.setStandardButtons(QMessageBox::Ok); break;
      case DialogButtons::OKCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
      case DialogButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
      case DialogButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // Escape picks the same button HarmlessAnswer names: Cancel where shown, else No, else OK. For
    // example, YesNo makes Escape give idNo.
    box.setEscapeButton(box.standardButtons() & QMessageBox::Cancel ? QMessageBox::Cancel
                        : box.standardButtons() & QMessageBox::No ? QMessageBox::No
                                                                  : QMessageBox::Ok);
    // Cancel and any other result map to idCancel.
    switch (box.exec()) {
      case QMessageBox::Ok: return idOK;
      case QMessageBox::Yes: return idYes;
      case QMessageBox::No: return idNo;
      default: return idCancel;
    }
  }

  bool BrowseFolder(QWidget* owner, const QString& title, QString& folder) override {
    QString chosen = QFileDialog::getExistingDirectory(owner, title, folder);
    // An empty result means the picker was cancelled, and `folder` keeps its preselected value.
    if (chosen.isEmpty()) return false;
    folder = chosen;
    return true;
  }

  bool PickFile(QWidget* owner, bool save, const QString& title, const QString& filter, QString& path,
                const QString& defaultSuffix) override {
    QFileDialog dialog(owner, title, path, filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving accepts a name that does not exist yet; opening accepts only an existing file.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    path = dialog.selectedFiles().first();
    return true;
  }

  bool OpenUrl(const QString& urlOrPath) override {
    // An absolute path such as /tmp/a.txt becomes a file URL; anything else, such as a mailto:
    // text, is parsed as a URL as written.
    QUrl url = QFileInfo(urlOrPath).isAbsolute() ? QUrl::fromLocalFile(urlOrPath) : QUrl(urlOrPath);
    return QDesktopServices::openUrl(url);
  }
};

class HeadlessDialogs : public Dialogs {
 public:
  int Message(QWidget*, const QString& caption, const QString& text, DialogIcon, DialogButtons buttons) override {
    QByteArray out = (caption + ": " + text + "\n").toUtf8();
    std::fwrite(out.data(), 1, static_cast<size_t>(out.size()), stderr);
    // Flushed at once so the line is written before the caller goes on.
    std::fflush(stderr);
    return HarmlessAnswer(buttons);
  }
  bool BrowseFolder(QWidget*, const QString&, QString&) override { return false; }
  bool PickFile(QWidget*, bool, const QString&, const QString&, QString&, const QString&) override { return false; }
  bool OpenUrl(const QString&) override { return false; }
};

}  // namespace

int HarmlessAnswer(DialogButtons buttons) {
  switch (buttons) {
    case DialogButtons::OK: return idOK;
    case DialogButtons::YesNo: return idNo;
    default: return idCancel;
  }
}

Dialogs& UiDialogs() { return *Current(); }

void SetUiDialogs(std::shared_ptr<Dialogs> dialogs) { Current() = dialogs ? std::move(dialogs) : MakeToolkitDialogs(); }

std::shared_ptr<Dialogs> MakeToolkitDialogs() { return std::make_shared<ToolkitDialogs>(); }
std::shared_ptr<Dialogs> MakeHeadlessDialogs() { return std::make_shared<HeadlessDialogs>(); }

int ScriptedDialogs::Message(QWidget*, const QString& caption, const QString& text, DialogIcon icon,
                             DialogButtons buttons) {
  // Recorded before answering, so `shown` lists every box, including those the fallback answered.
  shown.push_back({caption, text, icon, buttons});
  if (answers.empty()) return HarmlessAnswer(buttons);
  // A queued answer is returned as it is, even if it names a button the box does not have.
  int a = answers.front();
  answers.pop_front();
  return a;
}

namespace {

// The next scripted choice of a picker; an empty one (or none left) is a cancel.
bool TakeChoice(std::deque<QString>& choices, QString& out) {
  if (choices.empty()) return false;
  QString choice = choices.front();
  choices.pop_front();
  // An empty entry is consumed like any other, so the next call takes the following choice, and
  // `out` is left untouched.
  if (choice.isEmpty()) return false;
  out = choice;
  return true;
}

}  // namespace

bool ScriptedDialogs::BrowseFolder(QWidget*, const QString& title, QString& folder) {
  // Both pickers append to this one list, so browseTitles shows folder and file picks in call
  // order.
  browseTitles << title;
  return TakeChoice(folders, folder);
}

bool ScriptedDialogs::PickFile(QWidget*, bool, const QString& title, const QString&, QString& path,
                               const QString&) {
  browseTitles << title;
  return TakeChoice(files, path);
}

bool ScriptedDialogs::OpenUrl(const QString& urlOrPath) {
  opened << urlOrPath;
  return openSucceeds;
}

}  // namespace dublora
