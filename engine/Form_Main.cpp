/*
 * Builds the engine's main window in code: a sync page whose controls describe a job, a
 * delete-by-mask page that lists files and deletes the selected ones, a recycle-bin box shared by
 * both, and a log box. Controls carry object names given through Named, and the translation is
 * applied once all of them exist. On the first activation the window opens the log and parses the
 * command line, and a run request fills the controls and starts the job as if Sync were pressed.
 * bSyncClick turns the controls into a SyncJob through PrepareJob and hands it to the progress
 * form; the delete page scans into rows_, kept index for index with lbFiles.
 */
#include "engine/Form_Main.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QVBoxLayout>

#include "common/Dialogs.h"
#include "common/Form_About.h"
#include "common/LangForm.h"
#include "common/LanguageMenu.h"
#include "common/MyFilesLite.h"
#include "common/MyLanguage.h"
#include "common/QtText.h"
#include "common/MyLog.h"
#include "common/TextUtils.h"
#include "engine/CmdLine.h"
#include "engine/EngineApp.h"
#include "engine/Form_Progress.h"
#include "engine/JobStart.h"
#include "engine/LogBox.h"
#include "engine/ShowError.h"
#include "platform/Platform.h"

namespace dublora {

namespace {



// A label with the parent's font made bold, named for the translation.
QLabel* BoldLabel(const QString& text, QWidget* parent, const char* name) {
  auto* l = Named(new QLabel(text, parent), name);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  return l;
}

}  // namespace

// Uses the program's own folder, where the language menu and the help page are looked up.
TFormMain::TFormMain() : TFormMain(platform::ExeDir()) {}

TFormMain::TFormMain(std::string exeDir) : exeDir_(std::move(exeDir)) {
  setObjectName("FormMain");
  // Set again after the translation, which may replace the title.
  setWindowTitle(kEngineVersion);

  auto* central = new QWidget(this);
  PageCtrl = Named(new QTabWidget(central), "PageCtrl");
  auto* sheet1 = Named(new QWidget, "TabSheet1");
  auto* sheet2 = Named(new QWidget, "TabSheet2");
  PageCtrl->addTab(sheet1, "SyncDir");
  PageCtrl->addTab(sheet2, "DeleteFilter");
  BuildSyncPage(sheet1);
  BuildDeletePage(sheet2);

  // Lies outside the tabs, so it applies both to the sync job and to the delete page.
  cbUseRecycleBin = Named(new QCheckBox(QString::fromUtf8("удалять файлы в корзину"), central), "cbUseRecycleBin");
  auto* bevel3 = Named(new QFrame(central), "Bevel3");
  bevel3->setFrameShape(QFrame::HLine);
  mLog = Named(new QPlainTextEdit(central), "mLog");
  mLog->setReadOnly(true);
  mLog->setUndoRedoEnabled(false);
  mLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  // About ten lines of the log are in view.
  mLog->setMinimumHeight(10 * mLog->fontMetrics().lineSpacing() + 2 * mLog->frameWidth() + 8);

  auto* layout = new QVBoxLayout(central);
  layout->addWidget(PageCtrl);
  layout->addWidget(cbUseRecycleBin);
  layout->addWidget(bevel3);
  layout->addWidget(mLog, 1);
  setCentralWidget(central);
  BuildMenu();
  // Width 550 and height at least 430, or more if the layout needs it.
  resize(550, std::max(430, sizeHint().height()));

  // The log sink writes into mLog; the destructor detaches it again before the box goes.
  logSink_ = std::make_unique<LogBox>(mLog);
  // Parented to the window, so Qt deletes it with the window.
  progress_ = new TFormProgress(this);
  // The job's last lines ("Completed." among them) are in the box before the end of
  // the job is shown, and before a command-line run closes the window.
  progress_->SetBeforeEnd([box = static_cast<LogBox*>(logSink_.get())] { box->FlushNow(); });

  // Mnemonics are given after the translation, so they are chosen on the translated texts.
  LangApplyToForm(this);
  GiveMnemonics(menuBar()->actions());
  GiveMnemonics(PopupDeleteFiles->actions());
  setWindowTitle(kEngineVersion);  // after the translation: the version always shows
}

// Detached first so that no later log line is sent to a sink being destroyed.
TFormMain::~TFormMain() { LogDetachWindow(logSink_.get()); }

// Defaults of the page: mask "*.*", precision 1 minute, and date, hidden, subfolders and full sync
// checked.
void TFormMain::BuildSyncPage(QWidget* page) {
  auto* heading = BoldLabel(QString::fromUtf8("Синхронизация каталогов"), page, "lSyncCatalog");
  auto* frame = Named(new QFrame(page), "Bevel5");
  frame->setFrameShape(QFrame::StyledPanel);
  auto* lSource = Named(new QLabel(QString::fromUtf8("Источник"), frame), "lSource");
  eSource = Named(new QLineEdit(frame), "eSource");
  bBrowseSrc = Named(new QPushButton("...", frame), "bBrowseSrc");
  auto* lDestination = Named(new QLabel(QString::fromUtf8("Место назначения"), frame), "lDestination");
  eDest = Named(new QLineEdit(frame), "eDest");
  bBrowseDest = Named(new QPushButton("...", frame), "bBrowseDest");
  bShowFreeSize = Named(new QPushButton(QString::fromUtf8("Свободно"), frame), "bShowFreeSize");
  auto* lMast = Named(new QLabel(QString::fromUtf8("Маска"), frame), "lMast");
  eSyncMask = Named(new QLineEdit("*.*", frame), "eSyncMask");
  auto* lMaskExclude = Named(new QLabel(QString::fromUtf8("Маска исключения"), frame), "lMaskExclude");
  eExcludeMask = Named(new QLineEdit(frame), "eExcludeMask");
  auto* options = Named(new QFrame(frame), "Bevel2");
  options->setFrameShape(QFrame::StyledPanel);
  auto* lPrecision = Named(new QLabel(QString::fromUtf8("Точность (минут):"), options), "lPrecision");
  ePrecMin = Named(new QLineEdit("1", options), "ePrecMin");
  ePrecMin->setFixedWidth(41);
  cbPreserveDate = Named(new QCheckBox(QString::fromUtf8("cохранять дату"), options), "cbPreserveDate");
  cbHidden = Named(new QCheckBox(QString::fromUtf8("копировать скрытые"), options), "cbHidden");
  cbSubDirs = Named(new QCheckBox(QString::fromUtf8("вложенные папки"), options), "cbSubDirs");
  cbNoEmptyDirs = Named(new QCheckBox(QString::fromUtf8("не созд. пустые папки"), options), "cbNoEmptyDirs");
  cbFullSync = Named(new QCheckBox(QString::fromUtf8("полная синхронизация"), options), "cbFullSync");
  bSync = Named(new QPushButton(QString::fromUtf8("Синхронизировать"), frame), "bSync");
  QFont bold = bSync->font();
  bold.setBold(true);
  bSync->setFont(bold);
  bSync->setMinimumHeight(34);
  // Beside it, the same job as a preview: what a run would do, with nothing changed.
  bPreview = Named(new QPushButton(QString::fromUtf8("Предпросмотр"), frame), "bPreview");
  bPreview->setMinimumHeight(34);
  cbLowPriority = Named(new QCheckBox(QString::fromUtf8("низкий приоритет"), options), "cbLowPriority");
  for (QCheckBox* c : {cbPreserveDate, cbHidden, cbSubDirs, cbFullSync}) c->setChecked(true);
  for (QPushButton* b : {bBrowseSrc, bBrowseDest}) b->setFixedWidth(24);

  auto* opt = new QGridLayout(options);
  opt->addWidget(lPrecision, 0, 0);
  opt->addWidget(ePrecMin, 0, 1);
  int row = 1;
  for (QCheckBox* c : {cbPreserveDate, cbHidden, cbSubDirs, cbNoEmptyDirs, cbFullSync, cbLowPriority})
    opt->addWidget(c, row++, 0, 1, 2);
  opt->setRowStretch(row, 1);

  auto* grid = new QGridLayout(frame);
  grid->addWidget(lSource, 0, 0, 1, 3);
  grid->addWidget(eSource, 1, 0, 1, 2);
  grid->addWidget(bBrowseSrc, 1, 2);
  grid->addWidget(lDestination, 2, 0, 1, 3);
  auto* destRow = new QHBoxLayout;
  destRow->addWidget(eDest, 1);
  destRow->addWidget(bBrowseDest);
  destRow->addWidget(bShowFreeSize);
  grid->addLayout(destRow, 3, 0, 1, 3);
  auto* masks = new QGridLayout;
  masks->addWidget(lMast, 0, 0);
  masks->addWidget(eSyncMask, 1, 0);
  masks->addWidget(lMaskExclude, 0, 1);
  masks->addWidget(eExcludeMask, 1, 1);
  auto* startButtons = new QHBoxLayout;
  startButtons->addWidget(bPreview);
  startButtons->addWidget(bSync);
  masks->addLayout(startButtons, 1, 2, 2, 1, Qt::AlignRight | Qt::AlignBottom);
  masks->setColumnStretch(2, 1);
  grid->addLayout(masks, 4, 0, 1, 3);
  grid->setRowStretch(5, 1);
  // The options frame fills column 3 over all six rows on the right of the page.
  grid->addWidget(options, 0, 3, 6, 1);
  grid->setColumnStretch(0, 1);

  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->addWidget(heading);
  pageLayout->addWidget(frame, 1);

  // Tab order follows the layout top to bottom, with the two start buttons before the priority
  // box.
  ChainTabOrder({eSource, bBrowseSrc, eDest, bBrowseDest, bShowFreeSize, eSyncMask, eExcludeMask, ePrecMin,
                      cbPreserveDate, cbHidden, cbSubDirs, cbNoEmptyDirs, cbFullSync, bPreview, bSync, cbLowPriority});

  connect(bSync, &QPushButton::clicked, this, [this] { bSyncClick(); });
  connect(bPreview, &QPushButton::clicked, this, [this] { bPreviewClick(); });
  connect(bBrowseSrc, &QPushButton::clicked, this, [this] { bBrowseSrcClick(); });
  connect(bBrowseDest, &QPushButton::clicked, this, [this] { bBrowseDestClick(); });
  connect(bShowFreeSize, &QPushButton::clicked, this, [this] { bShowFreeSizeClick(); });
  // The event filter makes Enter in the destination field start the sync.
  eDest->installEventFilter(this);
}

// Builds the delete page; the list's context menu is the PopupDeleteFiles menu, opened at the
// clicked point.
void TFormMain::BuildDeletePage(QWidget* page) {
  auto* heading = BoldLabel(QString::fromUtf8("Удаление файлов по маске"), page, "lDeleteFiles");
  auto* frame = Named(new QFrame(page), "Bevel6");
  frame->setFrameShape(QFrame::StyledPanel);
  auto* lPath = Named(new QLabel(QString::fromUtf8("Путь"), frame), "lPath");
  eFilterPath = Named(new QLineEdit(frame), "eFilterPath");
  bSelFilterPath = Named(new QPushButton("...", frame), "bSelFilterPath");
  bSelFilterPath->setFixedWidth(24);
  auto* lMask2 = Named(new QLabel(QString::fromUtf8("Маска"), frame), "lMask2");
  eMask = Named(new QLineEdit("*.*", frame), "eMask");
  eMask->setToolTip(QString::fromUtf8("маска выбора файлов в источнике"));
  eMask->setFixedWidth(137);
  bFilterSelect = Named(new QPushButton(QString::fromUtf8("Выбрать файлы"), frame), "bFilterSelect");
  QFont bold = bFilterSelect->font();
  bold.setBold(true);
  bFilterSelect->setFont(bold);
  bFilterSelect->setFixedSize(137, 36);
  lbFiles = Named(new QListWidget(frame), "lbFiles");
  lbFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lbFiles->setContextMenuPolicy(Qt::CustomContextMenu);
  lFilesCount = Named(new QLabel("...", frame), "lFilesCount");

  // Parented to the window rather than to the list, and filled with the select-all and delete
  // actions.
  PopupDeleteFiles = Named(new QMenu(this), "PopupDeleteFiles");
  nSelectAll = Named(PopupDeleteFiles->addAction(QString::fromUtf8("выбрать все")), "nSelectAll");
  nDeleteSelected = Named(PopupDeleteFiles->addAction(QString::fromUtf8("удалить выбранные файлы")), "nDeleteSelected");

  auto* grid = new QGridLayout(frame);
  grid->addWidget(lPath, 0, 0, 1, 2);
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(eFilterPath, 1);
  pathRow->addWidget(bSelFilterPath);
  grid->addLayout(pathRow, 1, 0, 1, 2);
  auto* left = new QVBoxLayout;
  left->addWidget(lMask2);
  left->addWidget(eMask);
  left->addWidget(bFilterSelect);
  left->addStretch(1);
  grid->addLayout(left, 2, 0);
  auto* right = new QVBoxLayout;
  right->addWidget(lbFiles, 1);
  right->addWidget(lFilesCount);
  grid->addLayout(right, 2, 1);
  grid->setColumnStretch(1, 1);

  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->addWidget(heading);
  pageLayout->addWidget(frame, 1);

  connect(bFilterSelect, &QPushButton::clicked, this, [this] { bFilterSelectClick(); });
  connect(bSelFilterPath, &QPushButton::clicked, this, [this] { bSelFilterPathClick(); });
  connect(nSelectAll, &QAction::triggered, this, [this] { nSelectAllClick(); });
  connect(nDeleteSelected, &QAction::triggered, this, [this] { nDeleteSelectedClick(); });
  // Each time the menu opens, its actions are enabled to match the list.
  connect(PopupDeleteFiles, &QMenu::aboutToShow, this, [this] { PopupDeleteFilesPopup(); });
  connect(lbFiles, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupDeleteFiles->popup(lbFiles->viewport()->mapToGlobal(at)); });
  // Enter in the path or mask field runs the file selection.
  eFilterPath->installEventFilter(this);
  eMask->installEventFilter(this);
}

// File menu with the language submenu and Exit; Help menu with help (F1) and About.
void TFormMain::BuildMenu() {
  QMenuBar* bar = Named(new QMenuBar(this), "MainMenu");
  setMenuBar(bar);
  QMenu* file = bar->addMenu(QString::fromUtf8("Файл"));
  file->menuAction()->setObjectName("nFile");
  nLanguage = AddLanguageMenu(file, this, exeDir_, kAppTitle);
  file->addSeparator();
  nExit = Named(file->addAction(QString::fromUtf8("Выход")), "nExit");
  QMenu* help = bar->addMenu(QString::fromUtf8("Помощь"));
  help->menuAction()->setObjectName("nHelp");
  nHelpOpen = Named(help->addAction(QString::fromUtf8("Справка")), "nHelpOpen");
  nHelpOpen->setShortcut(QKeySequence(Qt::Key_F1));
  nAbout = Named(help->addAction(QString::fromUtf8("О программе")), "nAbout");
  connect(nExit, &QAction::triggered, this, [this] { nExitClick(); });
  connect(nHelpOpen, &QAction::triggered, this, [this] { nHelpOpenClick(); });
  connect(nAbout, &QAction::triggered, this, [this] { nAboutClick(); });
}

// Installed on eDest, eFilterPath and eMask, and on the whole application while a delete runs;
// Escape then is swallowed and sets stopDeleting_, which the delete loop reads before the next
// file. Enter starts the sync from eDest and the selection from the two delete fields.
bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    int key = static_cast<QKeyEvent*>(event)->key();
    if (deleting_ && key == Qt::Key_Escape) {
      stopDeleting_ = true;
      return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (watched == eDest) {
        bSyncClick();
        return true;
      }
      if (watched == eFilterPath || watched == eMask) {
        bFilterSelectClick();
        return true;
      }
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// Called on every activation; FormActivate itself acts only on the first.
void TFormMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

// ---------------------------------------------------------------------------
// Start-up from the command line.

void TFormMain::SetCommandLine(std::vector<std::string> words, std::string text) {
  // Must be called before the window is first activated, when FormActivate reads these.
  words_ = std::move(words);
  commandLineText_ = std::move(text);
}

// Without a display the usage goes to standard output, ending in CR LF, since no box could be
// answered.
void TFormMain::ShowUsage() {
  if (EngineApp::Headless()) {
    std::string usage = UsageText() + "\r\n";
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    std::fflush(stdout);
    return;
  }
  UiDialogs().Message(this, kAppTitle, Q(UsageText()), DialogIcon::None, DialogButtons::OK);
}

// The start-up work runs once, on the first activation; pending events are handled before the log
// is opened and the command line read.
void TFormMain::FormActivate() {
  if (!firstActivation_) return;
  firstActivation_ = false;
  QApplication::processEvents();
  LogInit(logSink_.get(), EngineApp::LogFileName(), false, kLogWindowLimit);

  CmdLineValues values;
  CmdLineDecision d = ParseCommandLine(words_, commandLineText_, values);
  if (d.usage) {
    ShowUsage();
    close();
  }
  if (d.run) {
    ApplyValues(values);
    QApplication::beep();
    // In command-line mode ExitCode reports the job's outcome and a failed start check closes the
    // window.
    CmdLineMode = true;
    LogWrite("Command Line: " + commandLineText_);
  }
  QApplication::processEvents();
  if (Minimized) showMinimized();
  // Starts the job only after the window has been minimised when asked.
  if (d.run) bSyncClick();
}

// Values without a control (no beep, minimised, delete limit, dry run) are kept in members and
// returned by ValuesFromControls.
void TFormMain::ApplyValues(const CmdLineValues& v) {
  eSource->setText(Q(v.Source));
  eDest->setText(Q(v.Dest));
  eSyncMask->setText(Q(v.SyncMask));
  ePrecMin->setText(Q(v.PrecMin));
  eExcludeMask->setText(Q(v.ExcludeMask));
  cbSubDirs->setChecked(v.SubDirs);
  cbPreserveDate->setChecked(v.PreserveDate);
  cbHidden->setChecked(v.Hidden);
  cbFullSync->setChecked(v.FullSync);
  cbUseRecycleBin->setChecked(v.UseRecycleBin);
  cbNoEmptyDirs->setChecked(v.NoEmptyDirs);
  cbLowPriority->setChecked(v.LowPriority);
  NoBeep = v.NoBeep;
  Minimized = v.Minimized;
  deleteLimitText_ = v.DeleteLimit;
  dryRunFlag_ = v.DryRun;
}

CmdLineValues TFormMain::ValuesFromControls() const {
  CmdLineValues v;
  v.Source = S(eSource->text());
  v.Dest = S(eDest->text());
  v.SyncMask = S(eSyncMask->text());
  v.ExcludeMask = S(eExcludeMask->text());
  v.PrecMin = S(ePrecMin->text());
  v.FullSync = cbFullSync->isChecked();
  v.PreserveDate = cbPreserveDate->isChecked();
  v.SubDirs = cbSubDirs->isChecked();
  v.Hidden = cbHidden->isChecked();
  v.UseRecycleBin = cbUseRecycleBin->isChecked();
  v.NoEmptyDirs = cbNoEmptyDirs->isChecked();
  v.LowPriority = cbLowPriority->isChecked();
  v.NoBeep = NoBeep;
  v.Minimized = Minimized;
  v.DeleteLimit = deleteLimitText_;
  // A preview is a dry run, whether or not the command line asked for one.
  v.DryRun = dryRunFlag_ || previewing_;
  return v;
}

// ---------------------------------------------------------------------------
// The start operation.

void TFormMain::StopStart() {
  // Interactively the error box has already been shown and the window stays open; in command-line
  // mode the run ends with exit code 3.
  if (!CmdLineMode) return;
  EngineApp::StartCheckFailed();
  close();
}

void TFormMain::bSyncClick() {
  SyncJob job;
  std::string trimmed;
  // On any failing check PrepareJob's message is shown and no job starts.
  if (!PrepareJob(ValuesFromControls(), job, trimmed, [](const std::string& message) { ShowError(message); }))
    return StopStart();
  // The field is set to the trimmed exclude mask, so it shows what the job uses.
  eExcludeMask->setText(Q(trimmed));
  // cbLowPriority reaches the worker with the job: it lowers its own thread.
  StartTime = platform::NowDayCount();
  // Each job starts with an empty log box.
  mLog->clear();
  LogWrite("Synchronization " + S(eSource->text()) + " -> " + S(eDest->text()));
  // The progress form is reset before the new job is handed to it.
  progress_->Reset();
  progress_->StartJob(job);
}

void TFormMain::bPreviewClick() {
  // The flag is set only while bSyncClick builds the job, which is when ValuesFromControls reads
  // it.
  previewing_ = true;
  bSyncClick();
  previewing_ = false;
}

void TFormMain::bShowFreeSizeClick() {
  // A negative value means the destination's free space could not be found.
  int64_t free = DiskFree(S(eDest->text()));
  if (free < 0) {
    ShowError(LangStr("ErrorPath2"));
    return;
  }
  UiDialogs().Message(this, kAppTitle, Q(LangStr("DiskFreeSpace") + " " + SizeToStr(free)), DialogIcon::None,
                      DialogButtons::OK);
}

void TFormMain::bBrowseSrcClick() {
  QString folder = eSource->text();
  if (UiDialogs().BrowseFolder(this, Q(LangStr("SelectSourceDir")), folder)) eSource->setText(folder);
}

void TFormMain::bBrowseDestClick() {
  QString folder = eDest->text();
  if (UiDialogs().BrowseFolder(this, Q(LangStr("SelectDestDir")), folder)) eDest->setText(folder);
}

void TFormMain::nHelpOpenClick() {
  if (!UiDialogs().OpenUrl(Q(HelpPage(exeDir_)))) ShowError(LangStr("ErrorOpenHelp"));
}

void TFormMain::nAboutClick() { ShowAbout(this, kEngineVersion); }

void TFormMain::nExitClick() { close(); }

// ---------------------------------------------------------------------------
// The delete-by-mask page.

void TFormMain::UpdateFilesCount(int64_t total) {
  // Shows the number of rows in the list and the given byte total.
  lFilesCount->setText(
      Q(FormatText(LangStr("TotalFilesOf"), {static_cast<int64_t>(lbFiles->count()), SizeToStr(total)})));
}

void TFormMain::bFilterSelectClick() {
  // The idle hook runs the event loop, which could deliver a second click or Enter during the
  // scan.
  if (scanning_) return;  // one selection at a time
  const std::string path = S(eFilterPath->text());
  if (!DirExists(path)) {
    ShowError(LangStr("ErrorPath") + " " + path);
    return;
  }
  // rows_ and lbFiles are refilled together, so row i of the list is always rows_[i].
  lbFiles->clear();
  rows_.clear();
  ScanOptions options;
  options.idle = [] { QApplication::processEvents(); };
  // Only what lies below the folder itself: linked folders are not walked into.
  options.links = platform::LinkMode::NoFollow;
  scanning_ = true;
  // Files only, with subfolders per the sync page's subfolder box.
  int64_t total = ScanFiles(path, S(eMask->text()), rows_, false, cbSubDirs->isChecked(), options);
  scanning_ = false;
  for (const TMyFile& e : rows_) lbFiles->addItem(Q(e.FullName()));
  UpdateFilesCount(total);
  if (lbFiles->count() == 0) return;
  // With any file found the user is offered to delete all of them at once.
  if (UiDialogs().Message(this, kAppTitle, Q(LangStr("DeleteAllFiles")), DialogIcon::Question,
                          DialogButtons::YesNo) == idYes) {
    lbFiles->selectAll();
    nDeleteSelectedClick();
  }
}

namespace {

// Without the trash a read-only file is not the user's to throw away lightly: it is
// refused, as its error box then says.
bool DeleteListedFile(const std::string& file, bool recycle) {
  // The read-only check applies only without the trash and only to files that are not links; a
  // file whose attributes cannot be read is not refused here.
  if (!recycle && !platform::IsLink(file)) {
    uint32_t attr = platform::GetAttr(file);
    if (attr != platform::kInvalidAttr && (attr & platform::kAttrReadOnly)) return false;
  }
  return DeleteFileEx(file, recycle, recycle);
}

constexpr uint64_t kDeleteShowMs = 200;  // the window moves a few times a second

}  // namespace

void TFormMain::nDeleteSelectedClick() {
  // The loop below runs the event loop, which could start a second delete.
  if (deleting_) return;
  if (UiDialogs().Message(this, kAppTitle, Q(LangStr("AllSelectedWillBeDeleted")), DialogIcon::Warning,
                          DialogButtons::OKCancel) != idOK)
    return;
  const bool recycle = cbUseRecycleBin->isChecked();
  // A row is hidden as its file goes and the list is rebuilt once at the end: removing
  // and redrawing rows one by one costs the whole list each time.
  std::vector<char> gone(rows_.size(), 0);
  // Count and bytes of the rows still present, shown as the walk goes on.
  size_t left = rows_.size();
  int64_t leftBytes = 0;
  for (const TMyFile& e : rows_) leftBytes += e.Size;
  deleting_ = true;
  stopDeleting_ = false;
  // On the application, so Escape is caught whichever widget has the focus.
  qApp->installEventFilter(this);  // Escape stops the walk between two files
  uint64_t shown = platform::TickCount();
  for (size_t i = 0; i < rows_.size() && !stopDeleting_; ++i) {
    QListWidgetItem* item = lbFiles->item(static_cast<int>(i));
    // Only selected rows are deleted.
    if (!item->isSelected()) continue;
    const std::string file = rows_[i].FullName();
    if (DeleteListedFile(file, recycle)) {
      LogWrite("Delete file " + file);
      gone[i] = 1;
      item->setHidden(true);
      --left;
      leftBytes -= rows_[i].Size;
    } else if (ShowErrorAsk(LangStr("ErrorDeleteFile") + "\r\n" + file) == idCancel) {
      break;
    }
    // At most about five refreshes a second; handling events here is also what lets Escape reach
    // the filter.
    if (platform::TickCount() - shown >= kDeleteShowMs) {
      lFilesCount->setText(
          Q(FormatText(LangStr("TotalFilesOf"), {static_cast<int64_t>(left), SizeToStr(leftBytes)})));
      QApplication::processEvents();
      shown = platform::TickCount();
    }
  }
  // The filter is removed before the list is rebuilt, so Escape acts normally again.
  qApp->removeEventFilter(this);
  deleting_ = false;

  // Rows not deleted, failed ones included, keep their order and selection in the rebuilt list.
  TFileList kept;
  std::vector<char> keptSelected;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (gone[i]) continue;
    keptSelected.push_back(lbFiles->item(static_cast<int>(i))->isSelected());
    kept.push_back(std::move(rows_[i]));
  }
  rows_ = std::move(kept);
  lbFiles->setUpdatesEnabled(false);
  lbFiles->clear();
  for (const TMyFile& e : rows_) lbFiles->addItem(Q(e.FullName()));
  for (size_t i = 0; i < keptSelected.size(); ++i)
    if (keptSelected[i]) lbFiles->item(static_cast<int>(i))->setSelected(true);
  lbFiles->setUpdatesEnabled(true);
  int64_t total = 0;
  // The total is read again from disk, with a file whose size cannot be read counted as 0.
  for (const TMyFile& e : rows_) total += std::max<int64_t>(FileSize64(e.FullName()), 0);
  UpdateFilesCount(total);
}

void TFormMain::PopupDeleteFilesPopup() {
  // Enabled only on the delete page with rows listed; deleting also needs a selection.
  bool any = lbFiles->count() > 0 && PageCtrl->currentIndex() == 1;
  nSelectAll->setEnabled(any);
  nDeleteSelected->setEnabled(any && !lbFiles->selectedItems().isEmpty());
}

void TFormMain::nSelectAllClick() { lbFiles->selectAll(); }

void TFormMain::bSelFilterPathClick() {
  QString folder = eFilterPath->text();
  if (UiDialogs().BrowseFolder(this, Q(LangStr("SelectDir")), folder)) eFilterPath->setText(folder);
}

}  // namespace dublora
