/*
 * Byte-level text helpers: trimming, strict 32-bit number reading, cutting UTF-8 text by bytes or
 * characters, a printf-like filler that takes its arguments from a typed list, and escaping of
 * control bytes. Every function works on the raw bytes of std::string and needs no locale. The
 * first unnamed namespace serves the cutting code and the second serves FormatText's conversions.
 */
#include "common/TextUtils.h"

#include <cstdio>

namespace dublora {

namespace {
// A UTF-8 continuation byte has the pattern 10xxxxxx and any other byte starts a character, so
// counting the bytes for which this is false counts characters.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// Each byte is compared unsigned, so UTF-8 bytes of 0x80 and above are never taken for blanks,
// while tab, CR, LF and NUL are.
std::string TrimText(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

// Only spaces are skipped, and only before the sign. Digits build up in 64 bits and are checked
// against the limit after each one, so a long number is refused before it could wrap.
bool TryStrToInt(const std::string& text, int32_t& value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool hex = false;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // An empty digit run, as in "-", "$" or "0x", is refused here.
  if (i >= text.size()) return false;
  // Hexadecimal may use all 32 bits (it names a bit pattern); decimal must fit.
  const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  uint64_t n = 0;
  for (; i < text.size(); ++i) {
    int d = hex ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (d < 0) return false;
    n = n * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    if (n > limit) return false;
  }
  uint32_t bits = static_cast<uint32_t>(n);
  // The sign is applied to the unsigned pattern: "-2147483648" gives n = 0x80000000, and 0 -
  // 0x80000000 is again 0x80000000, INT32_MIN, with no signed overflow. "$FFFFFFFF" gives -1.
  if (negative) bits = 0u - bits;
  value = static_cast<int32_t>(bits);
  return true;
}

std::string CutUtf8Bytes(const std::string& s, size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  // n = maxBytes points at the first byte that would be dropped. Stepping back over continuation
  // bytes moves the cut to the start of that character. Example: "aé" (61 C3 A9) with maxBytes 2
  // looks at A9, steps back to C3 and keeps only "a".
  size_t n = maxBytes;
  while (n > 0 && IsContinuation(s[n])) --n;
  return s.substr(0, n);
}

// The cut falls on the lead byte of character maxChars+1, so the continuation bytes of a kept
// character always stay with it.
std::string CutUtf8Chars(const std::string& s, size_t maxChars) {
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsContinuation(s[i])) continue;
    if (chars == maxChars) return s.substr(0, i);
    ++chars;
  }
  return s;
}

namespace {

double AsDouble(const FormatArg& a) {
  if (auto* i = std::get_if<int64_t>(&a)) return static_cast<double>(*i);
  if (auto* d = std::get_if<double>(&a)) return *d;
  return 0;
}

// A double is truncated toward zero (2.9 becomes 2). A string argument reads as 0 for %d and %f.
int64_t AsInt(const FormatArg& a) {
  if (auto* i = std::get_if<int64_t>(&a)) return *i;
  if (auto* d = std::get_if<double>(&a)) return static_cast<int64_t>(*d);
  return 0;
}

std::string AsString(const FormatArg& a) {
  if (auto* s = std::get_if<std::string>(&a)) return *s;
  if (auto* i = std::get_if<int64_t>(&a)) return std::to_string(*i);
  char buf[64];
  // Only a double reaches this point. "%g" gives 0.5 as "0.5" and 1e20 as "1e+20".
  std::snprintf(buf, sizeof buf, "%g", std::get<double>(a));
  return buf;
}

}  // namespace

// When a conversion is not matched, only its "%" is copied and scanning resumes at the next byte,
// so the rest of that conversion appears as written.
std::string FormatText(const std::string& p, const std::vector<FormatArg>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] != '%') {
      out += p[i];
      continue;
    }
    if (i + 1 < p.size() && p[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // %[-][width][.precision]kind, width and precision at most two digits each.
    size_t j = i + 1;
    bool left = j < p.size() && p[j] == '-';
    if (left) ++j;
    int width = -1, precision = -1;
    // Reads at most two digits. "%123d" takes width 12, then finds "3" as the kind, so the whole
    // "%123d" is left as written.
    auto digits = [&](int& v) {
      size_t start = j;
      while (j < p.size() && j - start < 2 && p[j] >= '0' && p[j] <= '9') v = (v < 0 ? 0 : v * 10) + (p[j++] - '0');
    };
    digits(width);
    if (j < p.size() && p[j] == '.') {
      ++j;
      // A "." with no digits means precision 0, as in printf.
      precision = 0;
      digits(precision);
    }
    char kind = j < p.size() ? p[j] : '\0';
    if ((kind != 'd' && kind != 'f' && kind != 's') || next >= args.size()) {
      out += p[i];
      continue;
    }
    // The format passed to snprintf is rebuilt only from the parsed flag and numbers, so no text
    // from the pattern reaches it, and %d always prints a long long. Example: "%6.2f" with 3.14159
    // builds "%6.2f" and gives "  3.14".
    std::string conversion = "%";
    if (left) conversion += '-';
    if (width >= 0) conversion += std::to_string(width);
    if (precision >= 0) conversion += "." + std::to_string(precision);
    char buf[512];
    const FormatArg& a = args[next++];
    if (kind == 'd') {
      std::snprintf(buf, sizeof buf, (conversion + "lld").c_str(), static_cast<long long>(AsInt(a)));
      out += buf;
    } else if (kind == 'f') {
      std::snprintf(buf, sizeof buf, (conversion + "f").c_str(), AsDouble(a));
      out += buf;
    } else {
      std::string text = AsString(a);
      // Strings are cut and padded here instead of by snprintf, counting bytes: "%-5.3s" with
      // "abcdef" gives "abc  ".
      if (precision >= 0 && text.size() > static_cast<size_t>(precision)) text.resize(static_cast<size_t>(precision));
      size_t pad = width > 0 && text.size() < static_cast<size_t>(width) ? static_cast<size_t>(width) - text.size() : 0;
      out += left ? text + std::string(pad, ' ') : std::string(pad, ' ') + text;
    }
    // This leaves i on the kind letter, and the loop's ++i moves past it.
    i = j;
  }
  return out;
}

std::string EscapeControlChars(const std::string& text) {
  auto isControl = [](char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  };
  size_t first = 0;
  while (first < text.size() && !isControl(text[first])) ++first;
  // Text with no control byte is returned before any copy is built.
  if (first == text.size()) return text;  // the usual case costs one scan
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = text.substr(0, first);
  out.reserve(text.size() + 8);
  for (size_t i = first; i < text.size(); ++i) {
    char c = text[i];
    if (!isControl(c)) {
      out += c;
      continue;
    }
    unsigned char u = static_cast<unsigned char>(c);
    // Example: a line feed (0x0A) becomes the four characters \x0A.
    out += "\\x";
    out += kHex[u >> 4];
    out += kHex[u & 0x0F];
  }
  return out;
}

}  // namespace dublora
