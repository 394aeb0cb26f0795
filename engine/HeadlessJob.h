// Running a job without any window: for tests, benchmarks and the command-line
// tool. The calling thread plays the receiver's part.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/Progress.h"
#include "engine/_globals.h"

namespace dublora {

/// Starts the worker for `job` (as the starter would: CancelFlag cleared,
/// StartTime set, Source and Dest without a trailing separator), serves its
/// messages on this thread with `receiver`, and returns once pmFinished has been
/// handled and the worker has ended. A ScriptedReceiver is given the transport
/// for the run, so it can send itself the cancel question.
void RunJob(const SyncJob& job, ProgressReceiver& receiver);

enum class Answer { OK, Cancel, Ignore };

/// A receiver that records every message in order and answers by a script.
class ScriptedReceiver : public ProgressReceiver {
 public:
  void HandleProgressMessage(const ProgressMessage& message) override;

  /// Answers to error questions, in order; when they run out, `defaultAnswer`.
  std::deque<Answer> errorAnswers;
  Answer defaultAnswer = Answer::OK;
  /// After this many messages (0: never), the receiver asks itself the cancel
  /// question and answers Yes. The job then runs in lockstep with the receiver, so
  /// the question comes at exactly that point of the job.
  size_t cancelAfter = 0;
  /// Whether to answer the cancel question with Yes.
  bool cancelAnswerYes = true;
  /// Error questions are also written to the log as an unattended run does.
  bool logErrors = false;
  /// The answer to the question before a mass deletion.
  bool massDeleteAnswerYes = false;
  /// Called with every message while the job waits for it (the job then runs in
  /// lockstep), so a test can change the world at an exact point of the job.
  std::function<void(const ProgressMessage&)> onMessage;

  std::vector<ProgressMessage> messages;
  ProgressTransport* transport = nullptr;

  /// The messages of one code.
  std::vector<ProgressMessage> Of(int code) const;
};

/// The text of an error question: "ErrorWhile", the operation line, the path.
std::string ErrorQuestionText(const ProgressMessage& message);

}  // namespace dublora
