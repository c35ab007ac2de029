// The command line: the words in their order of checks, the settings, and
// the probe and opening of the input list.
#include "run/command_line.h"

#include <cstdint>
#include <string>
#include <vector>

#include "check/file_checks.h"
#include "check/temp_name.h"
#include "core/exit.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "platform/dos.h"
#include "platform/process.h"
#include "run/help.h"
#include "util/clock.h"
#include "util/path.h"
#include "util/text.h"

namespace filsift {
namespace {

// The input is read in blocks of 64 KiB (larger ones measured no faster);
// the two output files write 1 MiB at a time.
constexpr size_t kInputBuffer = 64 * 1024;
constexpr size_t kOutputBuffer = 1024 * 1024;
constexpr size_t kPhraseMax = 80;

const CharSet kWordSet(' ');
const CharSet kPhraseEnd('+');

// A whole number: optionally "-", then decimal digits (at most 2147483647)
// or "$" and hexadecimal digits (at most 32 bits).
bool ParseNumber(const std::string& word, int64_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < word.size() && word[i] == '-') {
    negative = true;
    ++i;
  }
  bool hex = i < word.size() && word[i] == '$';
  if (hex) ++i;
  if (i == word.size()) return false;
  int64_t v = 0;
  for (; i < word.size(); ++i) {
    char c = word[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    v = v * (hex ? 16 : 10) + digit;
    if (v > (hex ? int64_t{0xFFFFFFFF} : int64_t{2147483647})) return false;
  }
  value = negative ? -v : v;
  return true;
}

void BatchWord(const std::string& word) {
  std::string path = ExpandPath(word.substr(1));
  if (path.find('.') == std::string::npos) path += ".BAT";
  State.BatchCommand = path;
  if (!VerifyFile(path, "batch", State.ExitLevel, State.ReadOnlyFound) && State.ExitLevel != 0)
    Halt(246);
  // A path that the command interpreter would act on, whatever the quotes
  // (a "%" in a directory's name on Windows), cannot run as plain text.
  if (!BatchPathUsable(path)) {
    WriteStdLn("Batch file " + Quoted(path) + " has a path that the command interpreter would act on.");
    Halt(246);
  }
}

// Returns true when the position was moved past a closing "+" onto a
// character that no word has read yet.
bool PhraseWord(const std::string& word, size_t& pos) {
  std::string phrase;
  if (word.size() == 1) {
    // A lone "+" opens and closes at once: the empty-area mode.
  } else if (word.back() == '+') {
    phrase = word.substr(1, word.size() - 2);
  } else {
    // The phrase runs on, spaces as typed, up to the next "+".
    phrase = word.substr(1) + NextWord(State.ArgText, kPhraseEnd, pos);
    if (pos <= State.ArgText.size() && State.ArgText[pos - 1] == '+') {
      ++pos;
      State.NoDescPhrase = phrase.substr(0, kPhraseMax);
      return true;
    } else {
      WriteStdLn("The \"no description\" phrase that was entered did not end with a \"+\".");
      ShowHelp(245);
    }
  }
  State.NoDescPhrase = phrase.substr(0, kPhraseMax);
  return false;
}

void ColumnWord(const std::string& word) {
  int64_t value = 0;
  if (!ParseNumber(word, value)) {
    WriteStdLn("Description starting column error:  \"" + word + "\" is not a number.");
    ShowHelp(244);
  }
  if (value < 1 || value > kMaxLineLen) {
    WriteStdLn("Description starting column error:  \"" + word + "\" is not between 1 and " +
               IntToText(kMaxLineLen) + ".");
    ShowHelp(244);
  }
  State.DescColumn = static_cast<int>(value);
}

uint32_t SeedFromTime(const TimeOfDay& t) {
  uint32_t low = static_cast<uint32_t>(t.hour * 256 + t.minute);
  uint32_t high = static_cast<uint32_t>(t.second * 256 + t.hundredths);
  return (high << 16) | (low & 0xFFFF);
}

void PrintSettings() {
  WriteStdLn("Batch file to execute:     " +
             (State.BatchCommand.empty() ? std::string("none") : State.BatchCommand));
  WriteStdLn("\"No description\" phrase:   " +
             (State.NoDescPhrase.empty() ? std::string("none (description area is empty)")
                                         : State.NoDescPhrase));
  WriteStdLn("Description start column:  " + IntToText(State.DescColumn));
  WriteStdLn();
}

}  // namespace

std::string ExpandPath(const std::string& name) { return FullPathOf(name); }

void ParseCommandLine() {
  WriteStdLn();
  if (State.ArgCount < 2) ShowHelp(248);

  size_t pos = 1;
  State.ArgCount = 2;
  State.ArgText = TrimLeft(TrimRight(State.ArgText, kWordSet), kWordSet);
  State.InName = ExpandPath(NextWord(State.ArgText, kWordSet, pos));
  State.OutName = ExpandPath(NextWord(State.ArgText, kWordSet, pos));

  // The new list is made beside the file it replaces, the file a link
  // names included.
  State.InTarget = ResolveLinkTarget(State.InName);
  State.TempSeed = AdvanceTempSeed(SeedFromTime(GetTimeOfDay()));
  State.TempName = TempNameFor(DirOf(State.InTarget), State.TempSeed);

  // Two names for one file (a link) would replace the output along with the
  // input list.
  if (State.InName == State.OutName || SameExistingFile(State.InName, State.OutName)) {
    WriteStdLn("Input and output cannot be the same:  " + State.InName);
    ShowHelp(247);
  }
  // The moved entries would go among the run's own messages, and where
  // standard output was not opened to append, the messages written after
  // them overwrite them.
  if (NamesStandardOutput(State.OutName)) {
    WriteStdLn("Output and standard output cannot be the same:  " + State.OutName);
    ShowHelp(247);
  }

  // Words follow while the position is short of the end of the tail, or
  // stands on its last character unread: after a closing "+", the next word
  // begins at once, and a one-character word there would otherwise be lost.
  const size_t tailLength = State.ArgText.size();
  bool unread = false;
  while (pos < tailLength || (unread && pos == tailLength)) {
    unread = false;
    if (++State.ArgCount > 5) ShowHelp(248);
    std::string word = NextWord(State.ArgText, kWordSet, pos);
    if (!word.empty() && word[0] == '=') {
      BatchWord(word);
    } else if (word == "++") {
      State.NoDescPhrase.clear();
    } else if (!word.empty() && word[0] == '+') {
      unread = PhraseWord(word, pos);
    } else {
      ColumnWord(word);
    }
  }

  AssignFile(State.InFile, State.InName, kInputBuffer);
  AssignFile(State.OutFile, State.OutName, kOutputBuffer);
  AssignFile(State.TempFile, State.TempName, kOutputBuffer);

  bool usable = VerifyFile(State.InName, "input", State.ExitLevel, State.ReadOnlyFound);
  if ((!usable && State.ExitLevel != 0) || State.ReadOnlyFound) RejectReadOnly("input", State.InName);
  // The list is read from the file the link names, the same file that is
  // replaced at the end.
  RebindFile(State.InFile, State.InTarget);
  CheckIo(ResetFile(State.InFile));
  State.FilesBusy = true;
  State.ExitLevel = 0;
  State.ReadOnlyFound = false;
  PrintSettings();
}

}  // namespace filsift
