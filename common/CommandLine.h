// Splitting a command-line text into words by the rule programs use for their
// arguments; the shell shows and logs command lines in this form.
#pragma once

#include <string>
#include <vector>

namespace dublora {

/// Characters 1..32 separate words; at a word's start each pair of adjacent double
/// quotes is skipped with the separators after it; inside a word a double quote
/// opens a stretch, up to the next quote or the end, in which separators belong to the
/// word. Quotes are dropped; there is no escape character.
std::vector<std::string> SplitCommandLine(const std::string& text);

/// The program path and its arguments joined by single blanks: the command-line
/// text of a process whose arguments arrive already split.
std::string JoinCommandLine(const std::vector<std::string>& words);

}  // namespace dublora
