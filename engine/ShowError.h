// The engine's two error boxes. In an unattended run they write the text to the log
// instead and answer Ignore, so that such a run never waits for a person.
#pragma once

#include <string>

namespace dublora {

inline constexpr const char* kAppTitle = "Dublora";
inline constexpr const char* kEngineVersion = "Dublora v2.1 RC3";

/// An error box with OK; 1. In command-line mode: the log line
/// "***Error: (Ingnored): " + text, and 5.
int ShowError(const std::string& text);
/// An error box with OK and Cancel; 1 or 2. In command-line mode as ShowError.
int ShowErrorAsk(const std::string& text);

}  // namespace dublora
