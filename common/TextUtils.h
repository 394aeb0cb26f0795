// Small text helpers shared by both programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

}  // namespace dublora
