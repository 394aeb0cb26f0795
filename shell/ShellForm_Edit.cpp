#include "shell/ShellForm_Edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>
#include <QVBoxLayout>
#include <utility>

#include "common/Dialogs.h"
#include "common/LangForm.h"
#include "common/MyFilesLite.h"
#include "common/MyLanguage.h"
#include "common/QtText.h"
#include "common/TextUtils.h"

namespace dublora {

namespace {

// A box takes no more than its field of the task list holds, in the list's UTF-8
// bytes, and no control character: typing or pasting past that is refused at once.
// A value put in by the program is not checked here (OK checks it).
class FieldValidator : public QValidator {
 public:
  FieldValidator(size_t capacity, QObject* parent) : QValidator(parent), capacity_(capacity) {}
  State validate(QString& input, int&) const override {
    return CheckFieldText(S(input), capacity_) == FieldFit::Fits ? Acceptable : Invalid;
  }

 private:
  size_t capacity_;
};

// The field as the person sees it named: its label's caption on one line.
QString FieldName(const QLabel* label) {
  QString name = label->text();
  name.remove('&');
  name.replace("\r\n", " ");
  name.replace('\n', ' ');
  return name.simplified();
}

}  // namespace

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

  const TTaskRec capacities{};
  for (auto [edit, capacity] : {std::pair{eComment, Capacity(capacities.Comment)},
                                std::pair{eSrcPath, Capacity(capacities.Source)},
                                std::pair{eDestPath, Capacity(capacities.Dest)},
                                std::pair{eFileMask, Capacity(capacities.SyncMask)},
                                std::pair{eExcludeMask, Capacity(capacities.ExcludeMask)}})
    edit->setValidator(new FieldValidator(capacity, edit));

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
  filled_ = ParamsFromTask(task);
  filledPrecision_ = QString::number(task.PrecMin);
  eComment->setText(Q(filled_.Comment));
  eSrcPath->setText(Q(filled_.Source));
  eDestPath->setText(Q(filled_.Dest));
  eFileMask->setText(Q(filled_.SyncMask));
  eExcludeMask->setText(Q(filled_.ExcludeMask));
  ePrecMin->setText(filledPrecision_);
  cbPresDate->setChecked(filled_.PreserveDate);
  cbHidden->setChecked(filled_.Hidden);
  cbSubDirs->setChecked(filled_.SubDirs);
  cbNoEmptyDirs->setChecked(filled_.NoEmptyDirs);
  cbUseRecycleBin->setChecked(filled_.UseRecycleBin);
  cbFullSync->setChecked(filled_.FullSync);
  cbNoBeep->setChecked(filled_.NoBeep);
  cbMinimized->setChecked(filled_.Minimized);
  cbLowPriority->setChecked(filled_.LowPriority);
}

// Blanks around a mask only ever hide what it selects.
std::string TShellFormEdit::StoredMask() const { return TrimText(S(eFileMask->text())); }

// Only what differs from what was shown is written. A field left alone keeps its
// bytes: a list of an older version in code page 1251, whose 250 letters take 500
// bytes in UTF-8, must not be cut by an OK that changed nothing else, and a flag
// byte of 2 stays 2.
void TShellFormEdit::Store(TTaskRec& task) const {
  auto text = [](unsigned char* field, size_t width, const QLineEdit* edit, const std::string& shown,
                 const std::string& stored) {
    if (S(edit->text()) != shown) SetFieldText(field, width, stored);
  };
  text(task.Comment, sizeof task.Comment, eComment, filled_.Comment, S(eComment->text()));
  text(task.Source, sizeof task.Source, eSrcPath, filled_.Source, S(eSrcPath->text()));
  text(task.Dest, sizeof task.Dest, eDestPath, filled_.Dest, S(eDestPath->text()));
  text(task.SyncMask, sizeof task.SyncMask, eFileMask, filled_.SyncMask, StoredMask());
  text(task.ExcludeMask, sizeof task.ExcludeMask, eExcludeMask, filled_.ExcludeMask, S(eExcludeMask->text()));
  if (ePrecMin->text() != filledPrecision_) task.PrecMin = ParsePrecision(S(ePrecMin->text()));
  auto flag = [](unsigned char& byte, bool shown, const QCheckBox* box) {
    if (box->isChecked() != shown) SetFlag(byte, box->isChecked());
  };
  flag(task.PreserveDate, filled_.PreserveDate, cbPresDate);
  flag(task.Hidden, filled_.Hidden, cbHidden);
  flag(task.SubDirs, filled_.SubDirs, cbSubDirs);
  flag(task.NoEmptyDirs, filled_.NoEmptyDirs, cbNoEmptyDirs);
  flag(task.UseRecycleBin, filled_.UseRecycleBin, cbUseRecycleBin);
  flag(task.FullSync, filled_.FullSync, cbFullSync);
  flag(task.NoBeep, filled_.NoBeep, cbNoBeep);
  flag(task.Minimized, filled_.Minimized, cbMinimized);
  flag(task.LowPriority, filled_.LowPriority, cbLowPriority);
}

bool TShellFormEdit::EditTask(TTaskRec& task) {
  Fill(task);
  // Filling fired the change handler; only what the user does from here counts.
  TaskChanged = false;
  // The comment names the task and comes first, whichever box had the focus when
  // the editor was last closed: text typed at once must never land in the mask.
  eComment->setFocus(Qt::OtherFocusReason);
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

// A changed value that its field cannot hold is refused by name, never cut: a path
// cut short names another folder.
bool TShellFormEdit::ValuesFit() {
  struct Field {
    QLineEdit* edit;
    const char* label;
    const std::string& shown;
    std::string stored;
    size_t capacity;
  };
  const TTaskRec capacities{};
  const Field fields[] = {
      {eComment, "lComment", filled_.Comment, S(eComment->text()), Capacity(capacities.Comment)},
      {eSrcPath, "lSource", filled_.Source, S(eSrcPath->text()), Capacity(capacities.Source)},
      {eDestPath, "lDest", filled_.Dest, S(eDestPath->text()), Capacity(capacities.Dest)},
      {eFileMask, "lFileMask", filled_.SyncMask, StoredMask(), Capacity(capacities.SyncMask)},
      {eExcludeMask, "lFileExcludeMask", filled_.ExcludeMask, S(eExcludeMask->text()),
       Capacity(capacities.ExcludeMask)},
  };
  for (const Field& f : fields) {
    if (S(f.edit->text()) == f.shown) continue;
    const FieldFit fit = CheckFieldText(f.stored, f.capacity);
    if (fit == FieldFit::Fits) continue;
    const std::string name = S(FieldName(findChild<QLabel*>(f.label)));
    const std::string text =
        fit == FieldFit::TooLong
            ? FormatText(LangStr("ErrorFieldTooLong"),
                         {name, static_cast<int64_t>(f.capacity), static_cast<int64_t>(f.stored.size())})
            : FormatText(LangStr("ErrorFieldControlChars"), {name});
    UiDialogs().Message(this, kShellAppTitle, Q(text), DialogIcon::None, DialogButtons::OK);
    f.edit->setFocus(Qt::OtherFocusReason);
    return false;
  }
  return true;
}

void TShellFormEdit::bOKClick() {
  if (engineRunning_) return;
  if (FoldersFilled() && ValuesFit()) accept();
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
