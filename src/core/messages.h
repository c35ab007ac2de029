// The message channel: standard output, one line per message.
#pragma once

#include <string>
#include <string_view>

namespace filsift {

// Writers of the message channel; a failed write is a run-time error.
void WriteStd(std::string_view text);
void WriteStdLn(std::string_view text = {});

// A file's full path as messages show it: in double quotes.
std::string Quoted(const std::string& name);

}  // namespace filsift
