#pragma once

#include <string>
#include <string_view>

namespace orvex::cli {

// `text` as it may be written to a terminal: a file name or a message naming one cannot
// move the cursor, retitle the window or split a line. Control characters (C0, DEL and
// C1) are written as escapes, \n, \r and \t or \xNN (\u0080 to \u009f for a C1 character
// written in UTF-8), and so is every byte that is not part of valid UTF-8; the rest,
// backslashes included, stands as it is.
std::string TerminalText(std::string_view text);

// Lines parted by '\n', each shown as TerminalText shows a line.
std::string TerminalLines(std::string_view lines);

}  // namespace orvex::cli
