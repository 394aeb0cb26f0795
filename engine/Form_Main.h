// The engine's main window: the synchronisation page, the delete-by-mask page, the
// log box and the menu. A command-line run fills the same controls and starts
// through the same start operation as the button.
#pragma once

#include <QMainWindow>
#include <memory>
#include <string>
#include <vector>

#include "engine/FilesList.h"
#include "engine/_globals.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QAction;

namespace dublora {

class TFormProgress;
class LogWindow;
struct CmdLineValues;

class TFormMain : public QMainWindow {
  Q_OBJECT
 public:
  /// `exeDir`: the programs' folder with a trailing separator, where the help, the
  /// language files and the settings are.
  TFormMain();
  explicit TFormMain(std::string exeDir);
  ~TFormMain() override;

  /// The raw words of the process (program path first) and the command-line text.
  void SetCommandLine(std::vector<std::string> words, std::string text);
  /// The first activation: starts the log, answers a usage request and starts a
  /// command-line run. Later calls do nothing.
  void FormActivate();

  // The synchronisation page.
  void bSyncClick();
  /// The same job as a preview: everything is listed and compared, nothing changed.
  void bPreviewClick();
  void bBrowseSrcClick();
  void bBrowseDestClick();
  void bShowFreeSizeClick();
  void nHelpOpenClick();
  void nAboutClick();
  void nExitClick();

  // The delete-by-mask page.
  void bFilterSelectClick();
  void bSelFilterPathClick();
  void nSelectAllClick();
  void nDeleteSelectedClick();
  /// Enables the context menu's items for the current state.
  void PopupDeleteFilesPopup();

  /// Writes command-line values into the controls.
  void ApplyValues(const CmdLineValues& values);
  /// What the controls hold, as the start operation reads it.
  CmdLineValues ValuesFromControls() const;

  TFormProgress* FormProgress() const { return progress_; }

  QTabWidget* PageCtrl;
  QLineEdit *eSource, *eDest, *eSyncMask, *eExcludeMask, *ePrecMin;
  QPushButton *bBrowseSrc, *bBrowseDest, *bShowFreeSize, *bSync, *bPreview;
  QCheckBox *cbPreserveDate, *cbHidden, *cbSubDirs, *cbNoEmptyDirs, *cbFullSync, *cbLowPriority, *cbUseRecycleBin;
  QPlainTextEdit* mLog;
  QLineEdit *eFilterPath, *eMask;
  QPushButton *bSelFilterPath, *bFilterSelect;
  QListWidget* lbFiles;
  QLabel* lFilesCount;
  QMenu* PopupDeleteFiles;
  QMenu* nLanguage;
  QAction *nSelectAll, *nDeleteSelected, *nExit, *nHelpOpen, *nAbout;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void BuildSyncPage(QWidget* page);
  void BuildDeletePage(QWidget* page);
  void BuildMenu();
  void ShowUsage();
  void StopStart();
  void UpdateFilesCount(int64_t total);

  const std::string exeDir_;
  TFormProgress* progress_;
  std::unique_ptr<LogWindow> logSink_;
  std::vector<std::string> words_;
  std::string commandLineText_;
  std::string deleteLimitText_ = "50";  // -G: no control; the shell's tasks take the default
  TFileList rows_;  // the entries behind lbFiles, row for row
  bool firstActivation_ = true;
  bool scanning_ = false;
  bool previewing_ = false;   // the start operation runs for the preview button
  bool dryRunFlag_ = false;   // the command line asked for a preview (n)
  bool deleting_ = false;      // the delete-by-mask walk is running
  bool stopDeleting_ = false;  // Escape was pressed during it
};

}  // namespace dublora
