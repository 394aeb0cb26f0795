// The batch shell's main window: the task list, the commands that build, store and
// run it, and the unattended run of a list named on the command line.
#pragma once

#include <QMainWindow>
#include <string>
#include <vector>

#include "shell/EngineInvocation.h"
#include "shell/ShellForm_Edit.h"
#include "shell/TaskList.h"

class QAbstractButton;
class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QToolBar;
class QToolButton;
class QTreeWidget;

namespace dublora {

class TShellForm : public QMainWindow {
  Q_OBJECT
 public:
  /// `exeDir`: the shell's folder with a trailing separator, where the engine, its
  /// log and the help live. `args`: the program's arguments, without its own path.
  explicit TShellForm(std::string exeDir, std::vector<std::string> args = {});
  ~TShellForm() override;

  /// The window's creation: translation, the dialogs' folder, the argument, the view.
  void FormCreate();
  /// Starts the unattended run when one is pending; otherwise does nothing.
  void FormActivate();

  /// Rebuilds the rows from the list and enables the commands that need a task.
  void RefreshTaskView();
  /// "DubloraShell v0.62 (<file name>)".
  void UpdateCaption();

  void aAddExecute();
  void aDubExecute();
  void aEditExecute();
  void aDelExecute();
  void aExecuteExecute();
  /// Runs the selected task as a preview: the engine lists, compares and logs what a
  /// run would do, and changes nothing.
  void aPreviewExecute();
  void aExecuteAllExecute();
  void aOpenListExecute();
  void aSaveListExecute();
  void aNewListExecute();
  void UpDownUpClick();
  void UpDownDownClick();
  void tbDubloraClick();
  void tbShowLogClick();
  void tbClrLogClick();
  void nExitClick();
  void nHelpOpenClick();
  void nAboutClick();

  /// The selected row, -1 when none.
  int SelectedRow() const;
  void SelectRow(int row);

  /// The editor; the window makes its own when none was given.
  TShellFormEdit* Editor();

  TTaskList List;  // Tasks, TaskCount and NewLog
  std::string ListFileName = "Untitled";
  bool ListModified = false;
  const std::string ExeDir;
  bool AutoRunPending = false;
  bool AutoRun = false;
  bool StopRequested = false;
  /// A file named on the command line was missing or could not be read.
  bool ArgumentFailed = false;
  /// Nobody sees the window (no display, or the offscreen platform): the pause that
  /// shows the final state of an unattended run is skipped.
  bool NobodyWatching = false;
  /// How the last run of all ended, as an unattended run's exit code: 0 every task
  /// completed, 2 a task was cancelled or the run stopped, 1 anything else.
  int RunExitCode = 0;
  TShellFormEdit* ShellFormEdit = nullptr;

  QToolBar* ToolBar1;
  QToolButton *tbNew, *tbOpen, *tbSave, *tbExecuteAll, *tbPreview, *tbDublora, *tbShowLog, *tbClrLog;
  QCheckBox* cbNewLog;
  QLabel* lTaskList;
  QTreeWidget* lvItems;
  QPushButton *bNewItem, *bCopyItem, *bEditItem, *bDelItem, *bStartItem, *bStartAll, *bCancel, *bExit;
  QWidget* UpDown;
  QToolButton *UpDownUp, *UpDownDown;
  QStatusBar* StatusBar1;
  QMenuBar* MainMenu;
  QMenu* PopupMenu1;
  QMenu* nLanguage;
  QAction *aAdd, *aDub, *aEdit, *aDel, *aExecute, *aPreview, *aExecuteAll, *aOpenList, *aSaveList, *aNewList;
  QAction *nNew, *nOpen, *nSave, *nExit, *nHelpOpen, *nAbout;
  QAction *nAdd, *nDuplicate, *nChange, *nDelete, *nExecute, *nPreview, *nExecuteAll;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildActions();
  void BuildToolBar();
  void BuildPanels();
  void BuildMenus();
  void TakeArgument();
  void UpdateCommands();
  void TranslateColumns();
  bool RoomForOneMore();
  void Plain(const std::string& text);
  std::string LogFile() const;
  /// Appends the line telling how task `index` ended to the engine's log.
  void LogOutcome(int index, int result, RunMode mode = RunMode::Real);
  /// Runs the selected task after the question, as `mode` says, and logs its end.
  void RunSelected(RunMode mode);
  std::string RunAllEndText(const RunAllTally& tally) const;

  std::vector<std::string> args_;
  std::string dialogDir_;
  bool runningAll_ = false;
  bool closeAfterRun_ = false;
};

}  // namespace dublora
