// Small text helpers shared by both programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace dublora {

/// Removes characters with codes 0..32 at both ends.
std::string TrimText(const std::string& text);

/// Reads a whole number: leading blanks, an optional sign, then decimal digits, or
/// hexadecimal ones after "$", "x" or "0x". Anything else, a trailing blank included,
/// or a value outside the signed 32-bit range gives false.
bool TryStrToInt(const std::string& text, int32_t& value);

/// Cuts UTF-8 text to at most `maxBytes` bytes without splitting a character.
std::string CutUtf8Bytes(const std::string& text, size_t maxBytes);
/// Cuts UTF-8 text to at most `maxChars` characters.
std::string CutUtf8Chars(const std::string& text, size_t maxChars);

using FormatArg = std::variant<int64_t, double, std::string>;

/// Fills a format text from the language file with `args`, in order: "%d", "%f",
/// "%s" (with optional "-", width and ".precision", as in "%4.2f") take the next
/// argument, converted to that kind; "%%" is one "%". Anything else stays as it is,
/// and a missing argument leaves its conversion as written, so a text from outside
/// can never read more than it was given.
std::string FormatText(const std::string& pattern, const std::vector<FormatArg>& args);

/// The text with every control character (0x00-0x1F and 0x7F) written as "\xHH",
/// two capital hex digits; all other bytes, UTF-8 or not, unchanged. A file name
/// shown this way can never start a line of its own or move a terminal's cursor.
std::string EscapeControlChars(const std::string& text);

}  // namespace dublora
