// The line tests and the copying of whole entries.
#include "check/entries.h"

#include <cstring>

#include "core/exit.h"
#include "core/run_state.h"

namespace filsift {

namespace {

// A line that goes on with the entry above it: it begins with a space or
// holds a "|". Asked of every line, so kept where the copying loop can take
// it in.
bool IsContinuation(const ListLine& line) {
  return !line.Blank() && (line.text[0] == ' ' || line.hasBar);
}

}  // namespace

bool ClassifyListLine(const ListLine& line, ClassifyMode mode, const std::string& phrase,
                      int column) {
  if (mode == ContinuationTest) return IsContinuation(line);
  size_t from = static_cast<size_t>(column - 1);
  if (!phrase.empty()) {
    // The phrase exactly at the column, letter case significant; what
    // follows it on the line is not looked at.
    // Most lines differ from it at its first letter, tested before the rest.
    if (line.length < from + phrase.size()) return false;
    return line.text[from] == phrase[0] && line.text.compare(from, phrase.size(), phrase) == 0;
  }
  // Empty-area mode: nothing but spaces from the column on.
  return line.lastNonSpace < static_cast<uint64_t>(column);
}

bool ClassifyLine(const PassContext& ctx, ClassifyMode mode) {
  if (mode == ContinuationTest) return IsContinuation(ctx.CurrentLine);
  static const std::string kNone;
  return ClassifyListLine(ctx.CurrentLine, mode, ctx.PhraseLen > 0 ? State.NoDescPhrase : kNone,
                          State.DescColumn);
}

// Every line of the list passes through this loop: it is compiled as one
// piece, with the common cases of the reader, the writer and the line test
// taken in (the file layer keeps its rare cases out of line). A third of
// the pass's time went on the calls between them.
__attribute__((flatten)) void CopyEntry(PassContext& ctx, TextFile& dest, TextFile& source) {
  bool atEnd = false;
  // A blank line ends the entry and stays with it; the line after it heads
  // the next entry, whatever it holds.
  for (bool blankRead = false;;) {
    CheckIo(WriteListLine(dest, ctx.CurrentLine, source));
    CheckIo(EndOfText(source, atEnd));
    if (atEnd && (ctx.ReadOnAtEnd == nullptr || !ctx.ReadOnAtEnd(ctx))) {
      ctx.KeepGoing = false;
      return;
    }
    CheckIo(ReadListLine(source, ctx.CurrentLine));
    if (blankRead) return;
    blankRead = ctx.CurrentLine.Blank();
    if (!blankRead && !ClassifyLine(ctx, ContinuationTest)) return;
  }
}

}  // namespace filsift
