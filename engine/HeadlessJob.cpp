/*
 * Runs a job on the calling thread with no window. RunJob prepares the job as the starter does,
 * starts the worker, and pumps the transport's messages into the receiver until the job finishes,
 * then joins the worker. ScriptedReceiver records each message and answers questions from its
 * fields, holding the transport only during a run.
 */
#include "engine/HeadlessJob.h"

#include "common/MyFilesLite.h"
#include "common/MyLanguage.h"
#include "common/MyLog.h"
#include "engine/JobStart.h"
#include "engine/ThreadCopy.h"
#include "platform/Platform.h"

namespace dublora {

std::string ErrorQuestionText(const ProgressMessage& m) {
  return LangStr("ErrorWhile") + "\r\n" + m.line1 + "\r\n" + m.line2;
}

void ScriptedReceiver::HandleProgressMessage(const ProgressMessage& m) {
  messages.push_back(m);
  if (m.code == pmErrorAsk) {
    // Each error question takes the next scripted answer, or defaultAnswer once the queue is
    // empty; only Cancel stops the job.
    Answer a = defaultAnswer;
    if (!errorAnswers.empty()) {
      a = errorAnswers.front();
      errorAnswers.pop_front();
    }
    if (logErrors) LogIgnoredError(ErrorQuestionText(m));
    if (a == Answer::Cancel) CancelFlag = true;
  } else if (m.code == pmDeleteAsk) {
    if (transport) transport->Answer(massDeleteAnswerYes);
  } else if (m.code == pmCancelAsk) {
    if (cancelAnswerYes) CancelFlag = true;
  }
  if (onMessage) onMessage(m);
  // With cancelAfter 3, the third message (unless it is pmFinished) makes the receiver send itself
  // the cancel question.
  if (cancelAfter && messages.size() == cancelAfter && transport && m.code != pmFinished) transport->SendCancelAsk();
}

std::vector<ProgressMessage> ScriptedReceiver::Of(int code) const {
  std::vector<ProgressMessage> out;
  for (const ProgressMessage& m : messages)
    if (m.code == code) out.push_back(m);
  return out;
}

void RunJob(const SyncJob& job, ProgressReceiver& receiver) {
  if (!CopyBuffer) AllocCopyBuffer();
  SyncJob snapshot = job;
  snapshot.Source = DelSlash(NormalizeFolder(job.Source));
  snapshot.Dest = DelSlash(NormalizeFolder(job.Dest));
  CancelFlag = false;
  // A cancel signal that came before the job still counts.
  if (platform::CancelSignalCount() > 0) CancelFlag = true;
  StartTime = platform::NowDayCount();

  ProgressTransport transport(receiver, nullptr);
  if (auto* scripted = dynamic_cast<ScriptedReceiver*>(&receiver)) {
    scripted->transport = &transport;
    // In lockstep the worker waits on each message, so cancelAfter and onMessage act at an exact
    // point of the job.
    transport.SetLockstep(scripted->cancelAfter > 0 || scripted->onMessage);
  }
  std::unique_ptr<TThreadCopy> worker = CreateCopyThread(snapshot, transport);
  while (!transport.Finished()) {
    transport.WaitForMessages(static_cast<int>(ProgressTransport::kWakeIntervalMs));
    transport.DispatchPending();
  }
  worker->WaitFor();
  // A last pass hands over anything posted after the loop's final dispatch.
  transport.DispatchPending();
  // The transport lives in this frame, so the receiver's pointer to it is cleared before the
  // transport goes away.
  if (auto* scripted = dynamic_cast<ScriptedReceiver*>(&receiver)) scripted->transport = nullptr;
}

}  // namespace dublora
