// The start operation's checks and the job they let through, shared by the window's
// button and the run without any window.
#pragma once

#include <functional>
#include <string>

#include "engine/CmdLine.h"
#include "engine/_globals.h"

namespace dublora {

/// Checks what a job is started with, in the start operation's order: an empty
/// folder, a missing source, folders inside one another (compared by identity and
/// before anything is made), a deletion limit that is no percentage, a destination
/// that cannot be made. The first failed check is reported through `showError` with
/// its message and gives false. Otherwise `job` holds every option, the folders
/// normalised, and `trimmedExclude` the exclusion text as the job reads it.
bool PrepareJob(const CmdLineValues& values, SyncJob& job, std::string& trimmedExclude,
                const std::function<void(const std::string&)>& showError);

/// An error nobody is asked about, as an unattended run records it: one log line,
/// "***Error: (Ingnored): " and the text with its line breaks as blanks.
void LogIgnoredError(const std::string& text);

}  // namespace dublora
