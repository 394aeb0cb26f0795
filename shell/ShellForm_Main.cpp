#include "shell/ShellForm_Main.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QSet>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <utility>

#include "common/Dialogs.h"
#include "common/Form_About.h"
#include "common/LangForm.h"
#include "common/LanguageMenu.h"
#include "common/MyLanguage.h"
#include "common/MyLog.h"
#include "common/QtText.h"
#include "common/TextUtils.h"
#include "platform/Platform.h"
#include "shell/EngineInvocation.h"

namespace dublora {

namespace {

const char* const kListFilter = "List files (*.task)";

// A button or menu item that stands for a command: it runs the command and follows
// its enabled state. Its caption stays its own, so that the language file can give
// each of them a text of its own, as it does for every named control.
void Follow(QAbstractButton* b, QAction* command) {
  b->setEnabled(command->isEnabled());
  QObject::connect(b, &QAbstractButton::clicked, command, &QAction::trigger);
  QObject::connect(command, &QAction::changed, b, [b, command] { b->setEnabled(command->isEnabled()); });
}

void Follow(QAction* item, QAction* command) {
  item->setEnabled(command->isEnabled());
  QObject::connect(item, &QAction::triggered, command, &QAction::trigger);
  QObject::connect(command, &QAction::changed, item, [item, command] { item->setEnabled(command->isEnabled()); });
}

bool IsFile(const std::string& path) {
  uint32_t attr = platform::GetAttr(path);
  return attr != platform::kInvalidAttr && !(attr & platform::kAttrDirectory);
}

}  // namespace

TShellForm::TShellForm(std::string exeDir, std::vector<std::string> args)
    : ExeDir(std::move(exeDir)), args_(std::move(args)) {
  setObjectName("ShellForm");
  setWindowTitle("Dublora Shell");
  BuildActions();
  BuildToolBar();
  BuildPanels();
  BuildMenus();
  StatusBar1 = Named(new QStatusBar(this), "StatusBar1");
  setStatusBar(StatusBar1);

  resize(711, 464);
  setMinimumSize(420, 380);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  FormCreate();
}

TShellForm::~TShellForm() = default;

void TShellForm::BuildActions() {
  auto make = [this](const char* name, const char* caption, void (TShellForm::*handler)()) {
    auto* a = Named(new QAction(U(caption), this), name);
    a->setToolTip(U(caption));
    connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return a;
  };
  aAdd = make("aAdd", "Добавить", &TShellForm::aAddExecute);
  aDub = make("aDub", "Дублировать", &TShellForm::aDubExecute);
  aEdit = make("aEdit", "Изменить", &TShellForm::aEditExecute);
  aDel = make("aDel", "Удалить", &TShellForm::aDelExecute);
  aExecute = make("aExecute", "Выполнить", &TShellForm::aExecuteExecute);
  aPreview = make("aPreview", "Предпросмотр", &TShellForm::aPreviewExecute);
  aPreview->setToolTip(U("Записать в файл отчёта, что сделал бы запуск задания, ничего не меняя"));
  aExecuteAll = make("aExecuteAll", "Выполнить все", &TShellForm::aExecuteAllExecute);
  aOpenList = make("aOpenList", "Открыть список из файла", &TShellForm::aOpenListExecute);
  aSaveList = make("aSaveList", "Записать список в файл", &TShellForm::aSaveListExecute);
  aNewList = make("aNewList", "Новый список заданий", &TShellForm::aNewListExecute);
}

void TShellForm::BuildToolBar() {
  ToolBar1 = Named(new QToolBar(this), "ToolBar1");
  ToolBar1->setMovable(false);
  ToolBar1->setFloatable(false);
  ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
  addToolBar(ToolBar1);

  auto tool = [this](const char* name, QStyle::StandardPixmap icon) {
    auto* b = Named(new QToolButton(ToolBar1), name);
    b->setIcon(style()->standardIcon(icon));
    ToolBar1->addWidget(b);
    return b;
  };
  auto forCommand = [&](const char* name, QStyle::StandardPixmap icon, QAction* command) {
    QToolButton* b = tool(name, icon);
    b->setText(command->text());
    b->setToolTip(command->toolTip());
    Follow(b, command);
    return b;
  };
  tbNew = forCommand("tbNew", QStyle::SP_FileIcon, aNewList);
  tbOpen = forCommand("tbOpen", QStyle::SP_DialogOpenButton, aOpenList);
  tbSave = forCommand("tbSave", QStyle::SP_DialogSaveButton, aSaveList);
  ToolBar1->addSeparator();
  tbExecuteAll = forCommand("tbExecuteAll", QStyle::SP_MediaSeekForward, aExecuteAll);
  tbPreview = forCommand("tbPreview", QStyle::SP_FileDialogInfoView, aPreview);
  ToolBar1->addSeparator();
  tbDublora = tool("tbDublora", QStyle::SP_ComputerIcon);
  tbDublora->setText(U("Запустить Dublora"));
  tbDublora->setToolTip(U("запустить Dublora"));
  ToolBar1->addSeparator();
  tbShowLog = tool("tbShowLog", QStyle::SP_FileDialogContentsView);
  tbShowLog->setToolTip(U("показать файл отчёта"));
  tbClrLog = tool("tbClrLog", QStyle::SP_DialogResetButton);
  tbClrLog->setToolTip(U("очистить файл отчёта"));
  cbNewLog = Named(new QCheckBox(U("Переписывать файл отчёта"), ToolBar1), "cbNewLog");
  ToolBar1->addWidget(cbNewLog);

  connect(tbDublora, &QToolButton::clicked, this, [this] { tbDubloraClick(); });
  connect(tbShowLog, &QToolButton::clicked, this, [this] { tbShowLogClick(); });
  connect(tbClrLog, &QToolButton::clicked, this, [this] { tbClrLogClick(); });
  // The box is stored in the list's closing byte: ticking it is a change of the list
  // (loading a list sets List.NewLog first, so showing it is none).
  connect(cbNewLog, &QCheckBox::toggled, this, [this](bool on) {
    if (List.NewLog == on) return;
    List.NewLog = on;
    ListModified = true;
  });
}

void TShellForm::BuildPanels() {
  auto* central = new QWidget(this);
  lTaskList = Named(new QLabel(U("Список синхронизаций"), central), "lTaskList");
  QFont bold = lTaskList->font();
  bold.setBold(true);
  lTaskList->setFont(bold);

  auto* panelLeft = Named(new QWidget(central), "PanelLeft");
  lvItems = Named(new QTreeWidget(panelLeft), "lvItems");
  lvItems->setColumnCount(4);
  lvItems->setHeaderLabels({U("Комментарий"), U("Источник"), U("Приемник"), U("Параметры")});
  lvItems->setRootIsDecorated(false);
  lvItems->setItemsExpandable(false);
  lvItems->setUniformRowHeights(true);
  lvItems->setAllColumnsShowFocus(true);
  lvItems->setAlternatingRowColors(true);
  lvItems->setSelectionMode(QAbstractItemView::SingleSelection);
  lvItems->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvItems->setStyleSheet(
      "QTreeView::item { border-right: 1px solid palette(midlight); border-bottom: 1px solid palette(midlight); }"
      "QTreeView::item:selected { background: palette(highlight); color: palette(highlighted-text); }");
  // The row a run of all is at stays marked while the focus is on a button.
  QPalette keep = lvItems->palette();
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
    keep.setColor(QPalette::Inactive, role, keep.color(QPalette::Active, role));
  lvItems->setPalette(keep);
  lvItems->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* leftLayout = new QVBoxLayout(panelLeft);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->addWidget(lvItems);

  auto* panelRight = Named(new QWidget(central), "PanelRight");
  auto button = [panelRight](const char* name, const char* caption) {
    return Named(new QPushButton(U(caption), panelRight), name);
  };
  auto forCommand = [panelRight](const char* name, QAction* command) {
    auto* b = Named(new QPushButton(command->text(), panelRight), name);
    b->setToolTip(command->toolTip());
    Follow(b, command);
    return b;
  };
  bNewItem = forCommand("bNewItem", aAdd);
  bCopyItem = forCommand("bCopyItem", aDub);
  bEditItem = forCommand("bEditItem", aEdit);
  bDelItem = forCommand("bDelItem", aDel);
  bStartItem = forCommand("bStartItem", aExecute);
  bStartAll = forCommand("bStartAll", aExecuteAll);
  bCancel = button("bCancel", "Остановить");
  bCancel->setIcon(style()->standardIcon(QStyle::SP_DialogNoButton));
  bCancel->setEnabled(false);
  bExit = button("bExit", "Выход");

  UpDown = Named(new QWidget(panelRight), "UpDown");
  UpDownUp = new QToolButton(UpDown);
  UpDownUp->setArrowType(Qt::UpArrow);
  UpDownDown = new QToolButton(UpDown);
  UpDownDown->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {UpDownUp, UpDownDown}) b->setFixedSize(17, 13);
  auto* arrows = new QVBoxLayout(UpDown);
  arrows->setContentsMargins(0, 0, 0, 0);
  arrows->setSpacing(0);
  arrows->addWidget(UpDownUp);
  arrows->addWidget(UpDownDown);

  auto bevel = [panelRight](const char* name) {
    auto* f = Named(new QFrame(panelRight), name);
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    return f;
  };
  auto* right = new QVBoxLayout(panelRight);
  right->setContentsMargins(0, 0, 0, 0);
  right->addWidget(bNewItem);
  right->addWidget(bCopyItem);
  auto* editRow = new QHBoxLayout;
  editRow->addWidget(bEditItem, 1);
  editRow->addWidget(UpDown);
  right->addLayout(editRow);
  right->addWidget(bDelItem);
  right->addWidget(bevel("Bevel1"));
  right->addWidget(bStartItem);
  right->addWidget(bStartAll);
  right->addWidget(bCancel);
  right->addStretch(1);
  right->addWidget(bevel("Bevel2"));
  right->addWidget(bExit);
  panelRight->setFixedWidth(qMax(panelRight->sizeHint().width(), 130));

  auto* panels = new QHBoxLayout;
  panels->addWidget(panelLeft, 1);
  panels->addWidget(panelRight);
  auto* layout = new QVBoxLayout(central);
  layout->addWidget(lTaskList);
  layout->addLayout(panels, 1);
  setCentralWidget(central);

  connect(UpDownUp, &QToolButton::clicked, this, [this] { UpDownUpClick(); });
  connect(UpDownDown, &QToolButton::clicked, this, [this] { UpDownDownClick(); });
  // Stop: the run of all ends before its next task; the engine's current run is its own.
  connect(bCancel, &QPushButton::clicked, this, [this] {
    StopRequested = true;
    bCancel->setEnabled(false);
  });
  connect(bExit, &QPushButton::clicked, this, [this] { nExitClick(); });
  // Through the command, which is disabled while a run of all goes on.
  connect(lvItems, &QTreeWidget::itemDoubleClicked, aEdit, &QAction::trigger);
  lvItems->installEventFilter(this);
}

void TShellForm::BuildMenus() {
  MainMenu = Named(new QMenuBar(this), "MainMenu");
  setMenuBar(MainMenu);
  QMenu* file = MainMenu->addMenu(U("Файл"));
  file->menuAction()->setObjectName("nFile");
  auto item = [](QMenu* menu, const char* name, QAction* command) {
    QAction* a = Named(menu->addAction(command->text()), name);
    Follow(a, command);
    return a;
  };
  nNew = item(file, "nNew", aNewList);
  nOpen = item(file, "nOpen", aOpenList);
  nSave = item(file, "nSave", aSaveList);
  nNew->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  nOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  nSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  file->addSeparator();
  nLanguage = AddLanguageMenu(file, this, ExeDir, kShellAppTitle);
  file->addSeparator();
  nExit = Named(file->addAction(U("Выход")), "nExit");
  QMenu* help = MainMenu->addMenu(U("Помощь"));
  help->menuAction()->setObjectName("nHelp");
  nHelpOpen = Named(help->addAction(U("Справка")), "nHelpOpen");
  nHelpOpen->setShortcut(QKeySequence(Qt::Key_F1));
  nAbout = Named(help->addAction(U("О программе")), "nAbout");
  connect(nExit, &QAction::triggered, this, [this] { nExitClick(); });
  connect(nHelpOpen, &QAction::triggered, this, [this] { nHelpOpenClick(); });
  connect(nAbout, &QAction::triggered, this, [this] { nAboutClick(); });

  PopupMenu1 = Named(new QMenu(this), "PopupMenu1");
  nAdd = item(PopupMenu1, "nAdd", aAdd);
  nDuplicate = item(PopupMenu1, "nDuplicate", aDub);
  nChange = item(PopupMenu1, "nChange", aEdit);
  PopupMenu1->addSeparator();
  nDelete = item(PopupMenu1, "nDelete", aDel);
  PopupMenu1->addSeparator();
  nExecute = item(PopupMenu1, "nExecute", aExecute);
  nPreview = item(PopupMenu1, "nPreview", aPreview);
  nExecuteAll = item(PopupMenu1, "nExecuteAll", aExecuteAll);
  connect(lvItems, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(lvItems->viewport()->mapToGlobal(at)); });
}

// ---------------------------------------------------------------------------
// Creation, activation, closing.

void TShellForm::FormCreate() {
  LangApplyToForm(this);
  TranslateColumns();
  GiveMnemonics(MainMenu->actions());
  GiveMnemonics(PopupMenu1->actions());
  dialogDir_ = ExeDir;
  TakeArgument();
  RefreshTaskView();
}

void TShellForm::TakeArgument() {
  if (args_.empty() || args_[0].empty()) return;
  std::string path = args_[0];
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
  if (!IsFile(path)) {
    UiDialogs().Message(this, kShellAppTitle, Q(LangStr("FileNotFound") + " " + path), DialogIcon::Error,
                        DialogButtons::OK);
    ArgumentFailed = true;
    return;
  }
  // A list that cannot be read is not run: an empty list would end as if all went well.
  if (TaskListResult loaded = List.LoadTaskList(path); !loaded) {
    Plain(loaded.message);
    ArgumentFailed = true;
    return;
  }
  cbNewLog->setChecked(List.NewLog);
  AutoRunPending = true;
}

void TShellForm::FormActivate() {
  if (!AutoRunPending) return;
  // Cleared first: an activation that arrives while events are processed below
  // must not start a second run.
  AutoRunPending = false;
  QApplication::processEvents();
  AutoRun = true;
  RefreshTaskView();
  repaint();
  aExecuteAllExecute();
}

void TShellForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Queued, so that the run starts from the event loop and its closing of the window
  // can end the program.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && AutoRunPending)
    QTimer::singleShot(0, this, [this] { FormActivate(); });
}

bool TShellForm::eventFilter(QObject* watched, QEvent* event) {
  // Enter edits the selected task and Delete deletes it, through the commands, so
  // that neither works while a run of all goes on.
  if (watched == lvItems && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      aEdit->trigger();
      return true;
    }
    if (key == Qt::Key_Delete) {
      aDel->trigger();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TShellForm::closeEvent(QCloseEvent* event) {
  // Closing in the middle of a run of all would drop the tasks still to run without
  // a word; asked first, it stops the run after the engine's current task and then
  // closes.
  if (runningAll_) {
    event->ignore();
    if (closeAfterRun_) return;
    if (UiDialogs().Message(this, kShellAppTitle, Q(LangStr("StopRunAsk")), DialogIcon::Question,
                            DialogButtons::YesNo) == idYes) {
      StopRequested = true;
      closeAfterRun_ = true;
      bCancel->setEnabled(false);
    }
    return;
  }
  if (ListModified) {
    switch (UiDialogs().Message(this, kShellAppTitle, Q(LangStr("TaskChangedAskSave")), DialogIcon::Question,
                                DialogButtons::YesNoCancel)) {
      case idYes:
        // The user sees the list saved before deciding again to close.
        aSaveListExecute();
        event->ignore();
        return;
      case idNo:
        break;
      default:
        event->ignore();
        return;
    }
  }
  event->accept();
}

void TShellForm::nExitClick() { close(); }

// ---------------------------------------------------------------------------
// The view.

void TShellForm::RefreshTaskView() {
  lvItems->clear();
  QList<QTreeWidgetItem*> rows;
  rows.reserve(List.TaskCount);
  for (int i = 0; i < List.TaskCount; ++i) {
    const TTaskRec& task = List.Tasks[static_cast<size_t>(i)];
    rows << new QTreeWidgetItem(QStringList{Q(GetText(task.Comment)), Q(GetText(task.Source)),
                                            Q(GetText(task.Dest)), Q(MakeParamSummary(ParamsFromTask(task)))});
  }
  lvItems->addTopLevelItems(rows);
  for (int c = 0; c < lvItems->columnCount(); ++c) lvItems->resizeColumnToContents(c);
  UpdateCommands();
}

// While a run of all goes on, the window handles input; nothing that changes or runs
// the list may start then.
void TShellForm::UpdateCommands() {
  const bool any = List.TaskCount > 0;
  const bool idle = !runningAll_;
  aSaveList->setEnabled(any);
  for (QAction* a : {aEdit, aDel, aDub, aExecute, aPreview, aExecuteAll}) a->setEnabled(any && idle);
  UpDown->setEnabled(any && idle);
  for (QAction* a : {aAdd, aNewList, aOpenList}) a->setEnabled(idle);
  // The log box is part of the list, and the log is being written.
  cbNewLog->setEnabled(idle);
  tbClrLog->setEnabled(idle);
}

// The columns' captions come from the message texts; a language file without them
// keeps the captions the window was designed with.
void TShellForm::TranslateColumns() {
  static const char* const kKeys[] = {"ListColumnComment", "ListColumnSource", "ListColumnDest",
                                      "ListColumnParams"};
  QTreeWidgetItem* header = lvItems->headerItem();
  for (int c = 0; c < lvItems->columnCount(); ++c)
    header->setText(c, Q(Unescape(LangTable().Read("Strings", kKeys[c], S(header->text(c))))));
}

void TShellForm::UpdateCaption() {
  std::string name = ListFileName;
  if (size_t cut = name.find_last_of(platform::kSeparator); cut != std::string::npos) name.erase(0, cut + 1);
  setWindowTitle(Q(std::string(kShellTitle) + " (" + name + ")"));
}

int TShellForm::SelectedRow() const {
  const QList<QTreeWidgetItem*> selected = lvItems->selectedItems();
  return selected.isEmpty() ? -1 : lvItems->indexOfTopLevelItem(selected.first());
}

void TShellForm::SelectRow(int row) {
  QTreeWidgetItem* item = lvItems->topLevelItem(row);
  if (!item) return;
  lvItems->setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  lvItems->scrollToItem(item);
}

void TShellForm::Plain(const std::string& text) {
  UiDialogs().Message(this, kShellAppTitle, Q(text), DialogIcon::None, DialogButtons::OK);
}

std::string TShellForm::LogFile() const { return EngineLogFile(ExeDir); }

// One line after the engine's own, so that the log alone tells which task of a
// night's list failed. The shell only appends: the engine starts and owns the log.
void TShellForm::LogOutcome(int index, int result, RunMode mode) {
  const std::string comment = GetText(List.Tasks[static_cast<size_t>(index)].Comment);
  platform::AppendToFile(LogFile(), LogFormatLine(TaskOutcomeText(index + 1, comment, result, mode)));
}

TShellFormEdit* TShellForm::Editor() {
  if (!ShellFormEdit) ShellFormEdit = new TShellFormEdit(this, ExeDir);
  return ShellFormEdit;
}

// ---------------------------------------------------------------------------
// Changing the list.

bool TShellForm::RoomForOneMore() {
  if (List.CheckRoom()) return true;
  Plain(LangStr("TaskListFull"));
  return false;
}

void TShellForm::aAddExecute() {
  if (runningAll_) return;
  if (!RoomForOneMore()) return;
  TTaskRec& slot = List.Tasks[static_cast<size_t>(List.TaskCount)];
  if (!Editor()->NewTask(slot)) return;
  List.AddTask(slot);
  ListModified = true;
  RefreshTaskView();
}

void TShellForm::aDubExecute() {
  if (runningAll_) return;
  const int i = SelectedRow();
  if (i < 0 || !RoomForOneMore()) return;
  TTaskRec& slot = List.Tasks[static_cast<size_t>(List.TaskCount)];
  slot = List.Tasks[static_cast<size_t>(i)];
  if (!Editor()->EditTask(slot)) return;
  List.AddTask(slot);
  ListModified = true;
  RefreshTaskView();
}

void TShellForm::aEditExecute() {
  if (runningAll_) return;
  const int i = SelectedRow();
  if (i < 0) return;
  if (!Editor()->EditTask(List.Tasks[static_cast<size_t>(i)])) return;
  if (Editor()->TaskChanged) ListModified = true;
  RefreshTaskView();
}

void TShellForm::aDelExecute() {
  if (runningAll_) return;
  const int i = SelectedRow();
  if (i < 0) return;
  if (UiDialogs().Message(this, kShellAppTitle, Q(LangStr("DeleteTask")), DialogIcon::Question,
                          DialogButtons::OKCancel) != idOK)
    return;
  auto first = List.Tasks.begin();
  std::copy(first + i + 1, first + List.TaskCount, first + i);
  --List.TaskCount;
  ListModified = true;
  RefreshTaskView();
}

void TShellForm::UpDownUpClick() {
  if (runningAll_) return;
  const int i = SelectedRow();
  if (i <= 0) return;
  std::swap(List.Tasks[static_cast<size_t>(i - 1)], List.Tasks[static_cast<size_t>(i)]);
  ListModified = true;
  RefreshTaskView();
  SelectRow(i - 1);
}

void TShellForm::UpDownDownClick() {
  if (runningAll_) return;
  const int i = SelectedRow();
  if (i < 0 || i >= List.TaskCount - 1) return;
  std::swap(List.Tasks[static_cast<size_t>(i)], List.Tasks[static_cast<size_t>(i + 1)]);
  ListModified = true;
  RefreshTaskView();
  SelectRow(i + 1);
}

void TShellForm::aNewListExecute() {
  if (runningAll_) return;
  if (UiDialogs().Message(this, kShellAppTitle, Q(LangStr("ClearListAsk")), DialogIcon::Question,
                          DialogButtons::YesNo) != idYes)
    return;
  ListModified = true;
  ListFileName = "Untitled";
  UpdateCaption();
  lvItems->clear();
  List.TaskCount = 0;
}

// A file that cannot be read or written is reported and changes nothing else: the
// list keeps its name and its unsaved state, so that no change is lost unnoticed.
void TShellForm::aOpenListExecute() {
  if (runningAll_) return;
  QString path = Q(dialogDir_);
  if (!UiDialogs().PickFile(this, false, QString(), kListFilter, path, "task")) return;
  if (TaskListResult loaded = List.LoadTaskList(S(path)); !loaded) {
    Plain(loaded.message);
    return;
  }
  cbNewLog->setChecked(List.NewLog);
  ListFileName = S(path);
  UpdateCaption();
  ListModified = false;
  RefreshTaskView();
}

void TShellForm::aSaveListExecute() {
  QString path = Q(dialogDir_);
  if (!UiDialogs().PickFile(this, true, QString(), kListFilter, path, "task")) return;
  // A name typed without an extension gets the list's own (the picker already adds
  // it; a scripted or other picker may not).
  if (!path.section('/', -1).contains('.')) path += ".task";
  if (TaskListResult saved = List.SaveTaskList(S(path)); !saved) {
    Plain(saved.message);
    return;
  }
  ListModified = false;
  ListFileName = S(path);
  UpdateCaption();
}

// ---------------------------------------------------------------------------
// Running.

void TShellForm::aExecuteExecute() { RunSelected(RunMode::Real); }

// The same way as Run, so that what a preview shows is what Run would then do; the
// log, which Show log opens, holds the engine's lines and the outcome line.
void TShellForm::aPreviewExecute() { RunSelected(RunMode::Preview); }

void TShellForm::RunSelected(RunMode mode) {
  if (runningAll_) return;
  const int i = SelectedRow();
  if (i < 0) return;
  const int result = RunTask(
      List, i,
      [this](const std::string& text) {
        return UiDialogs().Message(this, kShellAppTitle, Q(text), DialogIcon::Question, DialogButtons::OKCancel) ==
               idOK;
      },
      ExeDir, nullptr, mode);
  if (result != kEngineNotRun) LogOutcome(i, result, mode);
}

std::string TShellForm::RunAllEndText(const RunAllTally& tally) const {
  const char* key = tally.notStarted  ? "RunAllNoEngine"
                    : tally.cancelled ? "RunAllCanceled"
                    : tally.stopped   ? "RunAllStopped"
                                      : "RunAllComplete";
  std::string text = FormatText(LangStr(key), {int64_t{tally.ran}, int64_t{tally.total}});
  if (tally.failed > 0) text += " " + FormatText(LangStr("RunAllFailures"), {int64_t{tally.failed}});
  return text;
}

void TShellForm::aExecuteAllExecute() {
  if (runningAll_) return;
  // Before the question: a declined run leaves the log deleted all the same.
  if (cbNewLog->isChecked()) platform::DeleteFile(LogFile());

  StopRequested = false;
  closeAfterRun_ = false;
  runningAll_ = true;
  UpdateCommands();
  bCancel->setEnabled(true);
  bStartAll->setEnabled(false);

  const bool go = AutoRun || UiDialogs().Message(this, kShellAppTitle, Q(LangStr("ExecuteAllAsk")),
                                                 DialogIcon::Question, DialogButtons::YesNo) == idYes;
  RunAllTally tally;
  tally.total = List.TaskCount;
  if (go) {
    for (int i = 0; i < List.TaskCount; ++i) {
      const TTaskRec& task = List.Tasks[static_cast<size_t>(i)];
      StatusBar1->showMessage(
          Q(LangStr("Executing") + " [" + std::to_string(i) + "] " + GetText(task.Comment)));
      SelectRow(i);
      if (StopRequested) {
        tally.stopped = true;
        break;
      }
      // The window stays alive while the engine runs: it repaints, and Stop or the
      // close box take effect when the engine's current task has ended.
      const int result = RunTask(List, i, nullptr, ExeDir, [] { QApplication::processEvents(); });
      LogOutcome(i, result);
      if (result == kEngineNotStarted && AutoRun) {
        const std::string line = "DubloraShell: the engine could not be started: " + EngineProgram(ExeDir) + "\n";
        std::fputs(line.c_str(), stderr);
      }
      if (!tally.Add(result)) break;
      QApplication::processEvents();
    }
    const std::string end = RunAllEndText(tally);
    StatusBar1->showMessage(Q(end));
    if (!AutoRun && !closeAfterRun_ && !tally.AllCompleted())
      UiDialogs().Message(this, kShellAppTitle, Q(end),
                          tally.failed > 0 || tally.notStarted ? DialogIcon::Warning : DialogIcon::None,
                          DialogButtons::OK);
  }
  if (AutoRun && go) RunExitCode = tally.ExitCode();

  runningAll_ = false;
  UpdateCommands();
  bCancel->setEnabled(false);
  bStartAll->setEnabled(aExecuteAll->isEnabled());
  if (closeAfterRun_) {
    close();
    return;
  }
  if (!go || !AutoRun) return;

  // Unattended: the final state stays in view for a moment, then the program ends.
  if (!NobodyWatching) {
    repaint();
    QThread::msleep(500);
  }
  close();
}

// ---------------------------------------------------------------------------
// Tool bar and help.

void TShellForm::tbDubloraClick() {
  const int64_t pid = platform::StartProcess({EngineProgram(ExeDir)}, ExeDir);
  if (pid < 0) {
    Plain(LangStr("ErrorExecuteDublora"));
    return;
  }
  // The engine's window lives on its own; someone must collect its end so that it
  // does not linger as a zombie while the shell runs.
  std::thread([pid] { platform::WaitProcess(pid, nullptr); }).detach();
}

void TShellForm::tbShowLogClick() {
  if (!UiDialogs().OpenUrl(Q(LogFile()))) Plain(LangStr("ErrorFileOpen"));
}

void TShellForm::tbClrLogClick() {
  if (UiDialogs().Message(this, kShellAppTitle, Q(LangStr("ClearLogAsk")), DialogIcon::Question,
                          DialogButtons::YesNo) != idYes)
    return;
  std::error_code error;
  if (std::filesystem::exists(LogFile(), error)) std::filesystem::resize_file(LogFile(), 0, error);
  if (error) Plain(LangStr("ErrorFileWrite") + " " + LogFile());
}

void TShellForm::nHelpOpenClick() {
  if (!UiDialogs().OpenUrl(Q(HelpPage(ExeDir)))) Plain(LangStr("ErrorOpenHelp"));
}

void TShellForm::nAboutClick() { ShowAbout(this, kShellTitle); }

}  // namespace dublora
