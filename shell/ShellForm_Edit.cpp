#include "shell/ShellForm_Edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "common/Dialogs.h"
#include "common/LangForm.h"
#include "common/MyFilesLite.h"
#include "common/MyLanguage.h"
#include "common/QtText.h"

namespace dublora {

TShellFormEdit::TShellFormEdit(QWidget* owner, std::string exeDir) : QDialog(owner), exeDir_(std::move(exeDir)) {
  setObjectName("ShellFormEdit");
  setWindowTitle(U("Редактирование записи"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  auto* frame = Named(new QFrame(this), "Bevel1");
  frame->setFrameShape(QFrame::StyledPanel);
  auto* lComment = Named(new QLabel(U("Коментарий"), frame), "lComment");
  eComment = Named(new QLineEdit(frame), "eComment");
  // The comment is what names the task in the list; the colour makes it the first
  // thing the eye finds.
  QPalette yellow = eComment->palette();
  yellow.setColor(QPalette::Base, Qt::yellow);
  eComment->setPalette(yellow);
  auto* lSource = Named(new QLabel(U("Откуда"), frame), "lSource");
  eSrcPath = Named(new QLineEdit(frame), "eSrcPath");
  bBrowseSrc = Named(new QPushButton("...", frame), "bBrowseSrc");
  auto* lDest = Named(new QLabel(U("Куда"), frame), "lDest");
  eDestPath = Named(new QLineEdit(frame), "eDestPath");
  bBrowseDest = Named(new QPushButton("...", frame), "bBrowseDest");
  // Tab goes from one text to the next; the pickers are for the mouse.
  for (QPushButton* b : {bBrowseSrc, bBrowseDest}) {
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoDefault(false);
    b->setFixedWidth(24);
  }
  auto* lFileMask = Named(new QLabel(U("Маска файлов"), frame), "lFileMask");
  eFileMask = Named(new QLineEdit("*.*", frame), "eFileMask");
  auto* lFileExcludeMask = Named(new QLabel(U("Маска исключения\r\nфайлов"), frame), "lFileExcludeMask");
  eExcludeMask = Named(new QLineEdit(frame), "eExcludeMask");
  eExcludeMask->setToolTip(U("Типы файлов, которые не нужно копировать\r\nперечислены через \";\"\r\n"
                             "например .avi;.mpeg"));
  auto* bevel2 = Named(new QFrame(frame), "Bevel2");
  bevel2->setFrameShape(QFrame::HLine);
  bevel2->setFrameShadow(QFrame::Sunken);
  auto* lFileTimeCompPrec = Named(new QLabel(U("Точность сравнения времени файлов (минут)"), frame), "lFileTimeCompPrec");
  ePrecMin = Named(new QLineEdit("0", frame), "ePrecMin");
  ePrecMin->setFixedWidth(41);
  cbPresDate = Named(new QCheckBox(U("сохранять дату файлов"), frame), "cbPresDate");
  cbHidden = Named(new QCheckBox(U("копировать скрытые файлы"), frame), "cbHidden");
  cbSubDirs = Named(new QCheckBox(U("обрабатывать вложенные директории"), frame), "cbSubDirs");
  cbNoEmptyDirs = Named(new QCheckBox(U("не создавать пустые директории"), frame), "cbNoEmptyDirs");
  cbUseRecycleBin = Named(new QCheckBox(U("пытаться удалять в корзину"), frame), "cbUseRecycleBin");
  cbFullSync = Named(new QCheckBox(U("полная синхронизация (удалять лишнее)"), frame), "cbFullSync");
  cbNoBeep = Named(new QCheckBox(U("не подавать звуковой сигнал"), frame), "cbNoBeep");
  cbMinimized = Named(new QCheckBox(U("минимизировать главное окно"), frame), "cbMinimized");
  cbLowPriority = Named(new QCheckBox(U("устанавливать пониженный приоритет"), frame), "cbLowPriority");

  bExecute = Named(new QPushButton(U("Выполнить сейчас"), this), "bExecute");
  bOK = Named(new QPushButton("OK", this), "bOK");
  bCancel = Named(new QPushButton(U("Отмена"), this), "bCancel");
  bExecute->setAutoDefault(false);
  bCancel->setAutoDefault(false);
  bOK->setDefault(true);

  auto* grid = new QGridLayout(frame);
  int row = 0;
  grid->addWidget(lComment, row++, 0, 1, 2);
  grid->addWidget(eComment, row++, 0, 1, 2);
  grid->addWidget(lSource, row++, 0, 1, 2);
  grid->addWidget(eSrcPath, row, 0);
  grid->addWidget(bBrowseSrc, row++, 1);
  grid->addWidget(lDest, row++, 0, 1, 2);
  grid->addWidget(eDestPath, row, 0);
  grid->addWidget(bBrowseDest, row++, 1);
  auto* masks = new QGridLayout;
  masks->addWidget(lFileMask, 0, 0, Qt::AlignBottom);
  masks->addWidget(eFileMask, 1, 0);
  masks->addWidget(lFileExcludeMask, 0, 1, Qt::AlignBottom);
  masks->addWidget(eExcludeMask, 1, 1);
  grid->addLayout(masks, row++, 0, 1, 2);
  grid->addWidget(bevel2, row++, 0, 1, 2);
  auto* precision = new QHBoxLayout;
  precision->addWidget(lFileTimeCompPrec);
  precision->addWidget(ePrecMin);
  precision->addStretch(1);
  grid->addLayout(precision, row++, 0, 1, 2);
  for (QCheckBox* c : {cbPresDate, cbHidden, cbSubDirs, cbNoEmptyDirs, cbUseRecycleBin, cbFullSync, cbNoBeep,
                       cbMinimized, cbLowPriority})
    grid->addWidget(c, row++, 0, 1, 2);
  grid->setColumnStretch(0, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(bExecute);
  buttons->addStretch(1);
  buttons->addWidget(bOK);
  buttons->addWidget(bCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame);
  layout->addLayout(buttons);

  ChainTabOrder({eComment, eSrcPath, eDestPath, eFileMask, eExcludeMask, ePrecMin,
                      cbPresDate, cbHidden, cbSubDirs, cbNoEmptyDirs, cbUseRecycleBin, cbFullSync,
                      cbNoBeep, cbMinimized, cbLowPriority, bExecute, bOK, bCancel});

  for (QLineEdit* e : {eComment, eSrcPath, eDestPath, eFileMask, eExcludeMask, ePrecMin})
    connect(e, &QLineEdit::textChanged, this, [this] { eCommentChange(); });
  for (QCheckBox* c : {cbPresDate, cbHidden, cbSubDirs, cbNoEmptyDirs, cbUseRecycleBin, cbFullSync, cbNoBeep,
                       cbMinimized, cbLowPriority})
    connect(c, &QCheckBox::toggled, this, [this] { eCommentChange(); });
  connect(bOK, &QPushButton::clicked, this, [this] { bOKClick(); });
  connect(bExecute, &QPushButton::clicked, this, [this] { bExecuteClick(); });
  connect(bCancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(bBrowseSrc, &QPushButton::clicked, this, [this] { bBrowseSrcClick(); });
  connect(bBrowseDest, &QPushButton::clicked, this, [this] { bBrowseDestClick(); });

  FormCreate();
}

void TShellFormEdit::FormCreate() {
  LangApplyToForm(this);
  // Translated captions change the widths; the dialog is sized for what it shows.
  setFixedSize(sizeHint().expandedTo(QSize(363, 377)));
}

void TShellFormEdit::Fill(const TTaskRec& task) {
  eComment->setText(Q(GetText(task.Comment)));
  eSrcPath->setText(Q(GetText(task.Source)));
  eDestPath->setText(Q(GetText(task.Dest)));
  eFileMask->setText(Q(GetText(task.SyncMask)));
  eExcludeMask->setText(Q(GetText(task.ExcludeMask)));
  ePrecMin->setText(QString::number(task.PrecMin));
  cbPresDate->setChecked(GetFlag(task.PreserveDate));
  cbHidden->setChecked(GetFlag(task.Hidden));
  cbSubDirs->setChecked(GetFlag(task.SubDirs));
  cbNoEmptyDirs->setChecked(GetFlag(task.NoEmptyDirs));
  cbUseRecycleBin->setChecked(GetFlag(task.UseRecycleBin));
  cbFullSync->setChecked(GetFlag(task.FullSync));
  cbNoBeep->setChecked(GetFlag(task.NoBeep));
  cbMinimized->setChecked(GetFlag(task.Minimized));
  cbLowPriority->setChecked(GetFlag(task.LowPriority));
}

void TShellFormEdit::Store(TTaskRec& task) const {
  // Texts as typed, untrimmed; SetText cuts them to the field's capacity.
  SetText(task.Comment, S(eComment->text()));
  SetText(task.Source, S(eSrcPath->text()));
  SetText(task.Dest, S(eDestPath->text()));
  SetText(task.SyncMask, S(eFileMask->text()));
  SetText(task.ExcludeMask, S(eExcludeMask->text()));
  task.PrecMin = ParsePrecision(S(ePrecMin->text()));
  SetFlag(task.PreserveDate, cbPresDate->isChecked());
  SetFlag(task.Hidden, cbHidden->isChecked());
  SetFlag(task.SubDirs, cbSubDirs->isChecked());
  SetFlag(task.NoEmptyDirs, cbNoEmptyDirs->isChecked());
  SetFlag(task.UseRecycleBin, cbUseRecycleBin->isChecked());
  SetFlag(task.FullSync, cbFullSync->isChecked());
  SetFlag(task.NoBeep, cbNoBeep->isChecked());
  SetFlag(task.Minimized, cbMinimized->isChecked());
  SetFlag(task.LowPriority, cbLowPriority->isChecked());
}

bool TShellFormEdit::EditTask(TTaskRec& task) {
  Fill(task);
  // Filling fired the change handler; only what the user does from here counts.
  TaskChanged = false;
  if (exec() != QDialog::Accepted) return false;
  Store(task);
  return true;
}

bool TShellFormEdit::NewTask(TTaskRec& task) {
  SetTaskDefaults(task);
  return EditTask(task);
}

EngineParams TShellFormEdit::ParamsFromControls() const {
  EngineParams p;
  p.Comment = S(eComment->text());
  p.Source = S(eSrcPath->text());
  p.Dest = S(eDestPath->text());
  p.SyncMask = S(eFileMask->text());
  p.ExcludeMask = S(eExcludeMask->text());
  p.PrecMin = ParsePrecision(S(ePrecMin->text()));
  p.SubDirs = cbSubDirs->isChecked();
  p.PreserveDate = cbPresDate->isChecked();
  p.Hidden = cbHidden->isChecked();
  p.FullSync = cbFullSync->isChecked();
  p.UseRecycleBin = cbUseRecycleBin->isChecked();
  p.NoEmptyDirs = cbNoEmptyDirs->isChecked();
  p.NoBeep = cbNoBeep->isChecked();
  p.Minimized = cbMinimized->isChecked();
  p.LowPriority = cbLowPriority->isChecked();
  return p;
}

// A folder of blanks only counts as filled: the engine's own checks judge it.
bool TShellFormEdit::FoldersFilled() {
  if (!eSrcPath->text().isEmpty() && !eDestPath->text().isEmpty()) return true;
  UiDialogs().Message(this, kShellAppTitle, Q(LangStr("ErrorSrcPath")), DialogIcon::None, DialogButtons::OK);
  return false;
}

void TShellFormEdit::bOKClick() {
  if (engineRunning_) return;
  if (FoldersFilled()) accept();
}

void TShellFormEdit::bExecuteClick() {
  if (engineRunning_ || !FoldersFilled()) return;
  const EngineParams params = ParamsFromControls();
  const std::string text = LangStr("ExecuteSyncAsk") + " " + "\r\n" + MakeCommandLine(params);
  if (UiDialogs().Message(this, kShellAppTitle, Q(text), DialogIcon::Question, DialogButtons::OKCancel) != idOK)
    return;
  // The dialog stays usable while the engine runs, but it can neither close nor
  // start a second engine: the edit it belongs to is still waiting for this one.
  engineRunning_ = true;
  for (QPushButton* b : {bExecute, bOK, bCancel}) b->setEnabled(false);
  ExecAndWait(EngineProgram(exeDir_), MakeEngineArgs(params), exeDir_, WindowState::Normal, [] {
    QApplication::processEvents();
    return !QCoreApplication::closingDown();
  });
  for (QPushButton* b : {bExecute, bOK, bCancel}) b->setEnabled(true);
  engineRunning_ = false;
}

void TShellFormEdit::reject() {
  if (engineRunning_) return;
  QDialog::reject();
}

void TShellFormEdit::bBrowseSrcClick() {
  QString folder = eSrcPath->text();
  if (UiDialogs().BrowseFolder(this, Q(LangStr("SelectSourceDir")), folder)) eSrcPath->setText(folder);
}

void TShellFormEdit::bBrowseDestClick() {
  QString folder = eDestPath->text();
  if (UiDialogs().BrowseFolder(this, Q(LangStr("SelectDestDir")), folder)) eDestPath->setText(folder);
}

void TShellFormEdit::eCommentChange() { TaskChanged = true; }

}  // namespace dublora
