// Unicode case handling and code-page conversion through ICU. ICU is asked with the
// root locale, never the process locale: a program started under LANG=C must still
// lower-case Cyrillic.
#include "platform/Platform.h"

#include <unicode/ucasemap.h>
#include <unicode/ucnv.h>
#include <unicode/utf8.h>

#include <climits>

namespace platform {

namespace {

bool IsAscii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLowered(std::string s) {
  for (char& c : s) c = AsciiLower(c);
  return s;
}

const UCaseMap* RootCaseMap() {
  // Created once; ICU allows concurrent use of a case map that is no longer changed.
  static UCaseMap* map = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* m = ucasemap_open("", 0, &status);
    return U_SUCCESS(status) ? m : nullptr;
  }();
  return map;
}

using CaseFunction = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

// Applies an ICU case mapping to valid UTF-8. False when ICU refuses.
bool MapValid(CaseFunction fn, const char* src, size_t length, std::string& out) {
  const UCaseMap* map = RootCaseMap();
  if (!map || length > static_cast<size_t>(INT32_MAX / 2)) return false;
  std::string result(length + 8, '\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = fn(map, result.data(), static_cast<int32_t>(result.size()), src,
                 static_cast<int32_t>(length), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    // Some letters grow when mapped; the first call told us by how much.
    result.assign(static_cast<size_t>(n), '\0');
    status = U_ZERO_ERROR;
    n = fn(map, result.data(), n, src, static_cast<int32_t>(length), &status);
  }
  if (U_FAILURE(status)) return false;
  result.resize(static_cast<size_t>(n));
  out += result;
  return true;
}

// Maps every run of valid UTF-8 and copies the bytes between them unchanged, so one
// stray byte in a file name does not keep the rest of it from being compared.
std::string MapCase(CaseFunction fn, const std::string& text) {
  if (IsAscii(text) || text.size() > static_cast<size_t>(INT32_MAX)) return AsciiLowered(text);
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  int32_t length = static_cast<int32_t>(text.size());
  int32_t runStart = 0, i = 0;
  auto flush = [&](int32_t end) {
    if (end > runStart && !MapValid(fn, text.data() + runStart, static_cast<size_t>(end - runStart), out))
      out += AsciiLowered(text.substr(static_cast<size_t>(runStart), static_cast<size_t>(end - runStart)));
  };
  while (i < length) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      flush(start);
      out += static_cast<char>(bytes[start]);
      i = start + 1;
      runStart = i;
    }
  }
  flush(length);
  return out;
}

}  // namespace

std::string ToLower(const std::string& text) { return MapCase(&ucasemap_utf8ToLower, text); }

bool SameTextIgnoreCase(const std::string& a, const std::string& b) {
  if (IsAscii(a) && IsAscii(b)) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
  }
  return MapCase(&ucasemap_utf8FoldCase, a) == MapCase(&ucasemap_utf8FoldCase, b);
}

bool IsValidUtf8(const std::string& bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  int32_t length = static_cast<int32_t>(bytes.size());
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return false;
  int32_t i = 0;
  while (i < length) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    UChar32 c;
    U8_NEXT(p, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::string Cp1251ToUtf8(const std::string& bytes) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX / 3)) return std::string();
  // Each byte becomes at most three UTF-8 bytes.
  std::string out(bytes.size() * 3 + 1, '\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = ucnv_convert("UTF-8", "windows-1251", out.data(), static_cast<int32_t>(out.size()),
                           bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return std::string();
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string DecodeText(const std::string& bytes) {
  std::string text = bytes;
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
    text.erase(0, 3);
  return IsValidUtf8(text) ? text : Cp1251ToUtf8(text);
}

}  // namespace platform
