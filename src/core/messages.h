// The message channel: standard output, one line per message.
#pragma once

#include <string>
#include <string_view>

namespace filsift {

// Writers of the message channel; a failed write is a run-time error.
void WriteStd(std::string_view text);
void WriteStdLn(std::string_view text = {});

// Text taken from the list as a message shows it: when standard output is a
// terminal, its control characters in a visible form, so that a crafted
// list cannot act on the terminal; in a log (standard output not a
// terminal) the bytes as they stand.
std::string ListText(std::string_view text);

// A file's full path as messages show it: in double quotes.
std::string Quoted(const std::string& name);

}  // namespace filsift
