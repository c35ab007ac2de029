#include "core/messages.h"

#include "core/exit.h"
#include "core/run_state.h"
#include "platform/terminal.h"
#include "util/text.h"

namespace filsift {

void WriteStd(std::string_view text) { CheckIo(WriteText(State.StdOut, text)); }

void WriteStdLn(std::string_view text) {
  // One write for the line and its line end, so that a break never falls
  // between them.
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text).append("\r\n");
  CheckIo(WriteText(State.StdOut, line));
}

std::string ListText(std::string_view text) {
  if (StdOutIsAnyTerminal()) return VisibleControls(text);
  return std::string(text);
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace filsift
