// What the engine program knows about its own run: whether a person can see it, and
// the outcome its exit code reports.
#pragma once

#include <string>

namespace dublora {
/// The engine's window program, beside `dublora`.
constexpr const char* kWindowsProgram = "dublora-windows";
}  // namespace dublora

namespace dublora::EngineApp {

/// The engine's log file: "dublora.log" in the program's folder, whichever of the
/// engine's two programs writes it, or the user's state folder when that folder
/// cannot be written (said once on standard error).
std::string LogFileName();

/// No display was available, so the windows run unseen and no box waits.
bool Headless();
void SetHeadless(bool headless);

/// Records how a job ended: cancelled, or completed with or without failures.
void JobEnded(bool cancelled);
/// Records that a start check failed and no job ran.
void StartCheckFailed();
/// 0 the job completed and every file was handled; 1 it completed but something
/// failed; 2 it was cancelled; 3 a start check failed. 0 after interactive use.
int ExitCode();

}  // namespace dublora::EngineApp
