/*
 * Splits a command-line text into words and joins words back with single blanks. SplitCommandLine
 * walks the text once, alternating between skipping separators and collecting one word while
 * tracking whether a quote is open.
 */
#include "common/CommandLine.h"

namespace dublora {

namespace {
bool IsSeparator(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}
}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& text) {
  std::vector<std::string> words;
  size_t i = 0, n = text.size();
  while (true) {
    // Separators, and pairs of quotes standing where a word would begin.
    while (i < n) {
      if (IsSeparator(text[i])) {
        ++i;
      } else if (text[i] == '"' && i + 1 < n && text[i + 1] == '"') {
        i += 2;
      } else {
        break;
      }
    }
    if (i >= n) break;
    std::string word;
    bool quoted = false;
    for (; i < n; ++i) {
      char c = text[i];
      if (c == '"') {
        quoted = !quoted;
      } else if (!quoted && IsSeparator(c)) {
        break;
      } else {
        word += c;
      }
    }
    words.push_back(word);
  }
  return words;
}

std::string JoinCommandLine(const std::vector<std::string>& words) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i) text += ' ';
    text += words[i];
  }
  return text;
}

}  // namespace dublora
