// The task editor: one task record is created or changed here, or its values run at
// once through the engine without being stored. Created once and shown again for
// every task.
#pragma once

#include <QDialog>
#include <string>

#include "shell/EngineInvocation.h"
#include "shell/TaskList.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace dublora {

/// The shell's program title: caption and About box.
inline constexpr char kShellTitle[] = "DubloraShell v0.62";
/// The application title: the task bar and the captions of plain message boxes.
inline constexpr char kShellAppTitle[] = "Dublora Batch Shell";

class TShellFormEdit : public QDialog {
  Q_OBJECT
 public:
  /// `exeDir`: the folder of the engine program "Выполнить сейчас" starts, with a
  /// trailing separator.
  explicit TShellFormEdit(QWidget* owner, std::string exeDir);

  /// Shows the editor on `task`, the focus in the comment; true when it was closed
  /// with OK, after the values changed on screen were stored into `task` (a field
  /// left as shown keeps its bytes). False leaves `task` untouched.
  bool EditTask(TTaskRec& task);
  /// Writes a new task's defaults into `task`, then EditTask on it.
  bool NewTask(TTaskRec& task);

  void FormCreate();
  void bOKClick();
  void bExecuteClick();
  void bBrowseSrcClick();
  void bBrowseDestClick();
  void eCommentChange();

  /// The values on screen as the engine would get them (texts not cut).
  EngineParams ParamsFromControls() const;
  /// Whether an engine started by "Выполнить сейчас" is still running.
  bool EngineRunning() const { return engineRunning_; }

  /// Set by any change made while the editor is open, also one typed and undone;
  /// read by the main window after OK.
  bool TaskChanged = false;

  QLineEdit *eComment, *eSrcPath, *eDestPath, *eFileMask, *eExcludeMask, *ePrecMin;
  QPushButton *bBrowseSrc, *bBrowseDest;
  QCheckBox *cbPresDate, *cbHidden, *cbSubDirs, *cbNoEmptyDirs, *cbUseRecycleBin, *cbFullSync, *cbNoBeep,
      *cbMinimized, *cbLowPriority;
  QPushButton *bExecute, *bOK, *bCancel;

 public slots:
  void reject() override;

 private:
  bool FoldersFilled();
  bool ValuesFit();
  void Fill(const TTaskRec& task);
  void Store(TTaskRec& task) const;
  std::string StoredMask() const;

  std::string exeDir_;
  EngineParams filled_;  // what Fill showed, to tell a changed value from one left alone
  QString filledPrecision_;
  bool engineRunning_ = false;
};

}  // namespace dublora
