/*
 * Rewrites text for a terminal one UTF-8 sequence at a time. Utf8Sequence judges the bytes at the
 * front, and TerminalText then copies the sequence, replaces it with an escape, or escapes a
 * single byte when the sequence is invalid. TerminalLines splits at line breaks beforehand,
 * because TerminalText would turn them into escapes.
 */
#include "cli/terminal_text.h"

#include <cstdint>
#include <cstdio>

namespace orvex::cli {
namespace {

void AppendHex(std::string& out, const char* prefix, unsigned value, int digits) {
  char text[12];
  std::snprintf(text, sizeof text, "%s%0*x", prefix, digits, value);
  out += text;
}

// The length of the valid UTF-8 sequence at the start of `text` and its code point, or 0.
std::size_t Utf8Sequence(std::string_view text, std::uint32_t& code_point) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // Reads the first byte unchecked, so the text must not be empty; the loop in TerminalText sees
  // to that.
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  std::uint32_t least = 0;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  // The mask keeps the lead byte's payload bits, and each later byte adds six: C3 A9 gives 3, then
  // (3 << 6) | 0x29 = 0xE9. C0 and C1 could only begin overlong forms, so they are left out.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, least = 0x80, code_point = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, least = 0x800, code_point = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, least = 0x10000, code_point = lead & 0x07;
  else return 0;
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (byte(i) & 0x3F);
  }
  // Overlong forms, surrogates and code points beyond Unicode are not UTF-8.
  if (code_point < least || (code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF) return 0;
  return length;
}

}  // namespace

std::string TerminalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    std::uint32_t code_point = 0;
    const std::size_t length = Utf8Sequence(text, code_point);
    if (length == 0) {
      AppendHex(out, "\\x", static_cast<unsigned char>(text[0]), 2);
      // Only one byte is dropped, so that valid text right behind a broken sequence survives: E2
      // 41 becomes \xe2 followed by A.
      text.remove_prefix(1);
      continue;
    }
    if (code_point == '\n') out += "\\n";
    else if (code_point == '\r') out += "\\r";
    else if (code_point == '\t') out += "\\t";
    else if (code_point < 0x20 || code_point == 0x7F) AppendHex(out, "\\x", code_point, 2);
    else if (code_point >= 0x80 && code_point <= 0x9F) AppendHex(out, "\\u", code_point, 4);
    else out.append(text.substr(0, length));
    text.remove_prefix(length);
  }
  return out;
}

std::string TerminalLines(std::string_view lines) {
  std::string out;
  // The text after the last break is handled too, even when empty, so "a\n" keeps its final break.
  for (std::size_t start = 0;;) {
    const std::size_t end = lines.find('\n', start);
    out += TerminalText(lines.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return out;
    out += '\n';
    start = end + 1;
  }
}

}  // namespace orvex::cli
