// Every message box, folder picker and "open with the desktop" of both programs
// goes through this one seam, so tests can answer them in order and read what was
// shown, and a run without a display never waits for a person.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <vector>

class QWidget;

namespace dublora {

// Answer codes keep the numbers the programs have always used.
enum DialogAnswer : int {
  idOK = 1,
  idCancel = 2,
  idIgnore = 5,
  idYes = 6,
  idNo = 7,
};

enum class DialogIcon { None, Error, Warning, Question, Information };
enum class DialogButtons { OK, OKCancel, YesNo, YesNoCancel };

struct ShownDialog {
  QString caption;
  QString text;
  DialogIcon icon;
  DialogButtons buttons;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  /// A modal message box; gives the answer code.
  virtual int Message(QWidget* owner, const QString& caption, const QString& text, DialogIcon icon,
                      DialogButtons buttons) = 0;
  /// A modal folder picker with `folder` preselected; true and the chosen folder in
  /// `folder` when the user chose one.
  virtual bool BrowseFolder(QWidget* owner, const QString& title, QString& folder) = 0;
  /// A modal file picker for opening or saving; true and the path when chosen. A
  /// saved name typed without an extension gets `defaultSuffix` before the picker
  /// asks whether to overwrite it.
  virtual bool PickFile(QWidget* owner, bool save, const QString& title, const QString& filter, QString& path,
                        const QString& defaultSuffix = QString()) = 0;
  /// Asks the desktop to open a document, folder or link; false when it could not.
  virtual bool OpenUrl(const QString& urlOrPath) = 0;
};

/// The seam in force. Starts as the real, toolkit-based one.
Dialogs& UiDialogs();
/// Puts `dialogs` in force (tests, the no-display mode); nullptr restores the real one.
void SetUiDialogs(std::shared_ptr<Dialogs> dialogs);

/// The real boxes and pickers of the toolkit and the desktop.
std::shared_ptr<Dialogs> MakeToolkitDialogs();

/// For runs without a display: a box writes its caption and text to standard error
/// and takes the answer that changes nothing (OK where it is the only button,
/// otherwise No or Cancel); pickers choose nothing; opening is refused.
std::shared_ptr<Dialogs> MakeHeadlessDialogs();

/// Test double: answers from a queue (then the answer that changes nothing) and
/// records everything shown or opened.
class ScriptedDialogs : public Dialogs {
 public:
  int Message(QWidget* owner, const QString& caption, const QString& text, DialogIcon icon,
              DialogButtons buttons) override;
  bool BrowseFolder(QWidget* owner, const QString& title, QString& folder) override;
  bool PickFile(QWidget* owner, bool save, const QString& title, const QString& filter, QString& path,
                const QString& defaultSuffix = QString()) override;
  bool OpenUrl(const QString& urlOrPath) override;

  std::deque<int> answers;       // for Message, in order
  std::deque<QString> folders;   // for BrowseFolder; "" means cancelled
  std::deque<QString> files;     // for PickFile; "" means cancelled
  bool openSucceeds = true;

  std::vector<ShownDialog> shown;
  QStringList browseTitles;
  QStringList opened;
};

/// The answer that changes nothing for a set of buttons.
int HarmlessAnswer(DialogButtons buttons);

}  // namespace dublora
