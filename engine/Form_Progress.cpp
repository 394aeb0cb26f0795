#include "engine/Form_Progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "common/Dialogs.h"
#include "common/LangForm.h"
#include "common/MyFilesLite.h"
#include "common/MyLanguage.h"
#include "common/QtText.h"
#include "common/TextUtils.h"
#include "engine/EngineApp.h"
#include "engine/ShowError.h"
#include "platform/Platform.h"

namespace dublora {

namespace {

constexpr uint64_t kProgressPaintMs = 150;  // a few updates a second, not one per block
}  // namespace

// A long path is shortened in its middle, so the file's own name at its end stays
// readable on the one line it has.
QString TFormProgress::ShownPath(const QString& path) const {
  return lProgressText->fontMetrics().elidedText(path, Qt::ElideMiddle, lProgressText->width());
}

TFormProgress::TFormProgress(QWidget* owner) : QDialog(owner) {
  setObjectName("FormProgress");
  setWindowTitle(QString::fromUtf8("Синхронизация каталогов"));
  // A tool window without a close box; Alt+F4 still arrives as a close request.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

  auto* frame = new QFrame(this);
  frame->setObjectName("Bevel1");
  frame->setFrameShape(QFrame::StyledPanel);
  lProgressText = new QLabel(frame);
  lProgressText->setObjectName("lProgressText");
  lProgressText->setWordWrap(true);
  lProgressText->setTextFormat(Qt::PlainText);
  // Two whole lines, underscores and descenders included.
  lProgressText->setFixedSize(345, std::max(41, 2 * lProgressText->fontMetrics().lineSpacing() + 6));
  lProgressText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Gauge1 = new QProgressBar(frame);
  Gauge1->setObjectName("Gauge1");
  Gauge1->setRange(0, 100);
  Gauge1->setValue(0);
  Gauge1->setTextVisible(true);
  Gauge1->setFixedHeight(17);
  lReadAll = new QLabel(frame);
  lReadAll->setObjectName("lReadAll");
  lTime = new QLabel("...", frame);
  lTime->setObjectName("lTime");
  lTime->setMinimumWidth(81);
  lTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->addWidget(lProgressText);
  frameLayout->addWidget(Gauge1);
  auto* amounts = new QHBoxLayout;
  amounts->addWidget(lReadAll, 1);
  amounts->addWidget(lTime);
  frameLayout->addLayout(amounts);

  bOK = new QPushButton("OK", this);
  bOK->setObjectName("bOK");
  bOK->setDefault(true);
  bOK->setFixedSize(75, 25);
  bCancel = new QPushButton(QString::fromUtf8("Отмена"), this);
  bCancel->setObjectName("bCancel");
  bCancel->setFixedSize(75, 25);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(bOK);
  buttons->addWidget(bCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(1000);
  // Posted messages are collected a few dozen times a second, not one by one.
  drain_ = new QTimer(this);
  drain_->setInterval(static_cast<int>(ProgressTransport::kWakeIntervalMs));
  connect(drain_, &QTimer::timeout, this, [this] {
    if (transport_) transport_->DispatchPending();
  });
  progressFlush_ = new QTimer(this);
  progressFlush_->setSingleShot(true);
  progressFlush_->setInterval(static_cast<int>(kProgressPaintMs));

  connect(bOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(bCancel, &QPushButton::clicked, this, [this] { bCancelClick(); });
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  connect(progressFlush_, &QTimer::timeout, this, [this] { FlushProgress(); });

  LangApplyToForm(this);
}

TFormProgress::~TFormProgress() = default;

void TFormProgress::Reset() {
  lReadAll->clear();
  lTime->clear();
  Gauge1->setValue(0);
  progressPending_ = statusPending_ = false;
  CancelFlag = false;
  // A cancel signal that came before the job still counts.
  if (platform::CancelSignalCount() > 0) CancelFlag = true;
  Timer1->start();
}

void TFormProgress::StartJob(const SyncJob& job) {
  SyncJob snapshot = job;
  snapshot.Source = DelSlash(NormalizeFolder(job.Source));
  snapshot.Dest = DelSlash(NormalizeFolder(job.Dest));
  status1_.clear();
  status2_.clear();
  transport_ = std::make_unique<ProgressTransport>(*this, [this] {
    QMetaObject::invokeMethod(this, [this] { if (transport_) transport_->DispatchPending(); }, Qt::QueuedConnection);
  });
  transport_->SetLockstep(lockstep_);
  bCancel->setEnabled(true);
  bOK->setEnabled(false);
  drain_->start();
  worker_ = CreateCopyThread(snapshot, *transport_);
  // Showing a modal window puts it into its normal state: it is minimised once shown,
  // and a later job without the flag opens normal again.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  if (snapshot.Minimized) QTimer::singleShot(0, this, [this] { showMinimized(); });
  exec();
  drain_->stop();
  transport_.reset();
}

void TFormProgress::HandleProgressMessage(const ProgressMessage& m) {
  switch (m.code) {
    case pmProgress:
      ShowProgress(m.percent, m.bytesCopied);
      break;
    case pmErrorAsk:
      status1_ = m.line1;
      status2_ = m.line2;
      if (ShowErrorAsk(LangStr("ErrorWhile") + "\r\n" + m.line1 + "\r\n" + m.line2) == idCancel) CancelFlag = true;
      break;
    case pmStatus:
      status1_ = m.line1;
      status2_ = m.line2;
      statusPending_ = true;
      PaintSoon();
      break;
    case pmFinished:
      EndOfJob();
      break;
    case pmDeleteAsk:
      // Unattended, nobody is there to say yes: the job deletes nothing and says why.
      if (!CmdLineMode && UiDialogs().Message(this, kAppTitle, Q(m.line1 + "\r\n" + m.line2), DialogIcon::Warning,
                                              DialogButtons::YesNo) == idYes)
        transport_->Answer(true);
      break;
    case pmCancelAsk:
      if (UiDialogs().Message(this, kAppTitle, Q(status1_ + "\r\n" + status2_ + "\r\n" + LangStr("DoCancel")),
                              DialogIcon::Error, DialogButtons::YesNo) == idYes)
        CancelFlag = true;
      break;
    default:
      break;  // not ours
  }
}

void TFormProgress::ShowProgress(int percent, int64_t bytesCopied) {
  pendingPercent_ = percent;
  pendingBytes_ = bytesCopied;
  progressPending_ = true;
  PaintSoon();
}

bool TFormProgress::Seen() const {
  if (EngineApp::Headless() || !isVisible() || isMinimized()) return false;
  const QWidget* owner = parentWidget();
  return owner == nullptr || !owner->isMinimized();
}

void TFormProgress::PaintSoon() {
  // Unseen, it stays pending: a window shown or restored paints the latest state.
  if (!Seen()) return;
  if (platform::TickCount() - lastPaint_ >= kProgressPaintMs)
    FlushProgress();
  else if (!progressFlush_->isActive())
    progressFlush_->start();
}

void TFormProgress::FlushProgress(bool always) {
  if (!progressPending_ && !statusPending_) return;
  if (!always && !Seen()) return;
  lastPaint_ = platform::TickCount();
  if (statusPending_) {
    statusPending_ = false;
    lProgressText->setText(Q(status1_) + "\r\n" + ShownPath(Q(status2_)));
  }
  if (progressPending_) {
    progressPending_ = false;
    Gauge1->setValue(std::clamp(pendingPercent_, 0, 100));
    lReadAll->setText(Q(FormatText(LangStr("SizeOf"), {static_cast<double>(pendingBytes_) / 1048576.0,
                                                        static_cast<double>(TotalSize) / 1048576.0})));
  }
}

QString TFormProgress::ElapsedText() const {
  double days = platform::NowDayCount() - StartTime;
  auto seconds = static_cast<int>(std::llround(std::fmod(std::max(days, 0.0), 1.0) * 86400.0)) % 86400;
  return Q(LangStr("Time")) + " " + QTime(0, 0).addSecs(seconds).toString("H:mm:ss");
}

void TFormProgress::Timer1Timer() {
  if (!Seen()) return;
  lTime->setText(ElapsedText());
  FlushProgress();  // catches up once an owner that was minimised is back
}

void TFormProgress::bCancelClick() {
  if (transport_ && Running()) transport_->SendCancelAsk();
}

void TFormProgress::EndOfJob() {
  // The worker sends nothing after pmFinished and never waits for this thread once
  // it has sent it (its last log lines are handed over without waiting), so joining
  // here cannot deadlock.
  worker_->Terminate();
  worker_->WaitFor();
  worker_.reset();
  // The worker's last log lines come after pmFinished; the join above has them all.
  if (beforeEnd_) beforeEnd_();
  // The final state is there whether or not anyone watches: it is what is left.
  FlushProgress(true);
  progressFlush_->stop();
  Timer1->stop();
  lTime->setText(ElapsedText());
  if (!NoBeep) PlayEndTones();
  const bool cancelled = CancelFlag;
  EngineApp::JobEnded(cancelled);
  if (CmdLineMode) {
    if (!EngineApp::Headless()) {
      // A person gets a second to see the final state: painted first, then kept on
      // screen (an event loop, not a sleep, so the windows can still repaint).
      if (parentWidget()) parentWidget()->repaint();
      repaint();
      QEventLoop pause;
      QTimer::singleShot(1000, &pause, &QEventLoop::quit);
      pause.exec(QEventLoop::ExcludeUserInputEvents);
    }
    close();
    QApplication::exit(EngineApp::ExitCode());
  }
  if (cancelled) {
    ShowError(LangStr("JobCanceled"));
  } else {
    Gauge1->setValue(100);
    const JobTotals& t = LastJobTotals;
    lProgressText->setText(Q(LangStr("JobComplete") + "\r\n" +
                             FormatText(LangStr("JobSummary"), {t.copied, SizeToStr(t.bytes), t.updated, t.attributes,
                                                                t.deletedFiles, t.deletedDirs, t.errors})));
  }
  bOK->setEnabled(true);
  bCancel->setEnabled(false);
}

void TFormProgress::closeEvent(QCloseEvent* event) {
  if (Running()) {
    // Closing during a job means "cancel?": the question decides.
    event->ignore();
    bCancelClick();
    return;
  }
  QDialog::closeEvent(event);
}

void TFormProgress::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CatchUp();
}

void TFormProgress::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) CatchUp();
}

void TFormProgress::CatchUp() {
  if (Timer1->isActive())
    Timer1Timer();
  else
    FlushProgress();
}

void TFormProgress::reject() {
  if (Running()) {
    bCancelClick();
    return;
  }
  if (bOK->isEnabled() || !isVisible()) QDialog::reject();
}

}  // namespace dublora
