/*
 * Turns the run's state into text that a later run can read back, and looks after the file holding
 * it. RecordOfThisRun collects the values, FormatRunRecord writes them in a fixed order, and
 * ParseRunRecord expects that same order and sorts what it gets into whole, torn or foreign.
 * MakeRunRecord comes first and sets State.RecordMade; NoteReplacementInRecord then appends to the
 * same file, and DropRunRecord deletes it and clears the flag.
 */
#include "check/run_record.h"

#include <charconv>
#include <string>

#include "check/file_checks.h"
#include "core/exit.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "platform/dos.h"
#include "util/text.h"

namespace filsift {
namespace {

// Compared byte for byte when read: a text whose first line differs is foreign, even if every key
// below it is right.
constexpr std::string_view kHeader = "filsift run record 1";
constexpr std::string_view kEnd = "end";
// Room for the record's name beside a list whose name is as long as a
// system allows (255 bytes).
constexpr size_t kListNameKept = 250;
constexpr size_t kRecordBuffer = 4096;

// "%" itself is not plain, so it goes out as %25 and a "%" in a record can only start an escape.
bool Plain(unsigned char c) { return c > 0x20 && c < 0x7F && c != '%'; }

// A space is plain too, but for the last byte: a name may end in one.
void AppendEscaped(std::string& out, std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (Plain(c) || (c == ' ' && i + 1 < bytes.size())) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // High half first: byte 0xE9 gives 14 and 9, written %E9.
      out.push_back(HexDigit(c >> 4));
      out.push_back(HexDigit(c & 15));
    }
  }
}

// Lower-case digits give -1, which makes Unescape refuse the whole value.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Unescape(std::string_view text, std::string& bytes) {
  bytes.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      bytes.push_back(text[i]);
      continue;
    }
    // Both digits must be there: in "a%0" the "%" is at 1, and 1 + 2 reaches the size 3, so the
    // value is refused.
    if (i + 2 >= text.size()) return false;
    const int high = HexValue(text[i + 1]);
    const int low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return true;
}

// The whole text must be one number that fits: "12x" stops before the end, and a value above 64
// bits comes back as an error.
bool Number(std::string_view text, uint64_t& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && at == end;
}

void Line(std::string& out, std::string_view key, std::string_view value) {
  out.append(key);
  out.push_back('=');
  out.append(value);
  out.push_back('\n');
}

void EscapedLine(std::string& out, std::string_view key, std::string_view bytes) {
  out.append(key);
  out.push_back('=');
  AppendEscaped(out, bytes);
  out.push_back('\n');
}

std::string Decimal(uint64_t value) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  (void)ec;  // 20 digits at most
  return std::string(digits, end);
}

void NumberLine(std::string& out, std::string_view key, uint64_t value) { Line(out, key, Decimal(value)); }

void IdLine(std::string& out, std::string_view key, const FileId& id) {
  Line(out, key, Decimal(id.device) + " " + Decimal(id.number));
}

// Splits at the first space; a second space ends up in the number part, where Number refuses it.
bool ParseId(std::string_view text, FileId& id) {
  const size_t space = text.find(' ');
  return space != std::string_view::npos && Number(text.substr(0, space), id.device) &&
         Number(text.substr(space + 1), id.number);
}

bool ParseFlag(std::string_view text, bool& flag) {
  if (text != "0" && text != "1") return false;
  flag = text == "1";
  return true;
}

}  // namespace

std::string FileBesideList(const std::string& list, const std::string& suffix) {
  const std::string dir = DirOf(list);
  // Relies on DirOf giving the front part of `list` unchanged, so that cutting off its length
  // leaves the bare name.
  std::string name = list.substr(dir.size());
  if (name.size() > kListNameKept) name.resize(kListNameKept);
  return dir + name + suffix;
}

std::string RunRecordNameFor(const std::string& list) { return FileBesideList(list, ".{R}"); }

// The order here and the order of kKeys in ParseWhole must stay the same. The replacement fields
// are not written; NoteReplacementInRecord adds those. A list named "a b " becomes "list=a b%20".
std::string FormatRunRecord(const RunRecord& r) {
  std::string out;
  out.append(kHeader);
  out.push_back('\n');
  EscapedLine(out, "list", r.list);
  IdLine(out, "list-file", r.listId);
  EscapedLine(out, "output", r.output);
  IdLine(out, "output-file", r.outputId);
  Line(out, "output-created", r.outputCreated ? "1" : "0");
  NumberLine(out, "output-length", r.outputLength);
  NumberLine(out, "output-kept", r.outputKept);
  EscapedLine(out, "output-cut", r.outputCut);
  Line(out, "line-end-first", r.lineEndFirst ? "1" : "0");
  EscapedLine(out, "temporary", r.temporary);
  EscapedLine(out, "phrase", r.phrase);
  NumberLine(out, "column", static_cast<uint64_t>(r.column));
  out.append(kEnd);
  out.push_back('\n');
  return out;
}

namespace {

bool ParseWhole(std::string_view text, RunRecord& r) {
  // Every key once, in the order written, and then the end line.
  static constexpr std::string_view kKeys[] = {"list",          "list-file",   "output",         "output-file",
                                               "output-created", "output-length", "output-kept", "output-cut",
                                               "line-end-first", "temporary",   "phrase",         "column"};
  size_t pos = 0;
  // A line counts only with its line end. Without one, `pos` stays put and the caller sees the
  // text as ended.
  auto next = [&](std::string_view& line) {
    const size_t stop = text.find('\n', pos);
    if (stop == std::string_view::npos) return false;
    line = text.substr(pos, stop - pos);
    pos = stop + 1;
    return true;
  };
  std::string_view line;
  if (!next(line) || line != kHeader) return false;
  for (std::string_view key : kKeys) {
    // The size test comes first so that line[key.size()] exists. The "=" test keeps "output-file="
    // from passing for "output". An empty value is allowed, as for "phrase=".
    if (!next(line) || line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=')
      return false;
    const std::string_view value = line.substr(key.size() + 1);
    uint64_t n = 0;
    bool ok = true;
    if (key == "list") ok = Unescape(value, r.list);
    if (key == "list-file") ok = ParseId(value, r.listId);
    if (key == "output") ok = Unescape(value, r.output);
    if (key == "output-file") ok = ParseId(value, r.outputId);
    if (key == "output-created") ok = ParseFlag(value, r.outputCreated);
    if (key == "output-length") ok = Number(value, r.outputLength);
    if (key == "output-kept") ok = Number(value, r.outputKept);
    if (key == "output-cut") ok = Unescape(value, r.outputCut);
    if (key == "line-end-first") ok = ParseFlag(value, r.lineEndFirst);
    if (key == "temporary") ok = Unescape(value, r.temporary);
    if (key == "phrase") ok = Unescape(value, r.phrase);
    if (key == "column") {
      // When Number fails, `n` may still be 0; that does no harm, since a refused record is reset
      // by ParseRunRecord.
      ok = Number(value, n) && n >= 1 && n <= static_cast<uint64_t>(kMaxLineLen);
      r.column = static_cast<int>(n);
    }
    if (!ok) return false;
  }
  // The three output values must agree: length 5000000000 and kept 4999999994 need exactly 6 cut
  // bytes. Kept is compared with length first, because the unsigned subtraction would wrap
  // otherwise.
  if (!next(line) || line != kEnd || r.outputKept > r.outputLength ||
      r.outputLength - r.outputKept != r.outputCut.size())
    return false;
  if (pos == text.size()) return true;
  // The note of the replacement, appended later. Cut short in its writing
  // (a kill), it is left out: the record stands as it was before.
  const std::string_view rest = text.substr(pos);
  const std::string_view head = "seen=";
  // Text shorter than "seen=" must be a beginning of it, so "se" passes as a torn note while
  // "more" makes the record foreign.
  if (rest.size() < head.size() ? head.substr(0, rest.size()) != rest : rest.substr(0, head.size()) != head)
    return false;
  std::string_view seen, due, length, end;
  // Returns before any replacement field is touched, so `replacing` stays false for a torn note.
  if (!next(seen) || !next(due) || !next(length) || !next(end)) return true;
  uint64_t dueCode = 0;
  // All four lines are there, so a bad value is no torn write and the record is refused. The name
  // tests run before substr(13) and substr(11), which would throw on shorter lines. The limit of 2
  // keeps the cast below within the values the record may hold.
  if (end != kEnd || pos != text.size() || !Number(seen.substr(head.size()), r.seen) ||
      due.substr(0, 13) != "line-end-due=" || !Number(due.substr(13), dueCode) || dueCode > 2 ||
      length.substr(0, 11) != "new-length=" || !Number(length.substr(11), r.newLength))
    return false;
  r.lineEndDue = static_cast<LineEndDue>(dueCode);
  r.replacing = true;
  return true;
}

}  // namespace

// Clears `r` again after a failed parse, so a caller never sees half-filled fields with kTorn or
// kForeign.
RecordText ParseRunRecord(std::string_view text, RunRecord& r) {
  r = RunRecord{};
  if (ParseWhole(text, r)) return RecordText::kWhole;
  r = RunRecord{};
  // A record is written in one piece and flushed before the run goes on:
  // what a kill or a power failure leaves of one is its start, or nothing.
  const std::string head = std::string(kHeader) + "\n";
  const bool started = text.size() <= head.size() ? head.compare(0, text.size(), text) == 0
                                                   : text.substr(0, head.size()) == head;
  // No line but the last is the end line: one found means more than a start.
  const std::string endLine = "\n" + std::string(kEnd) + "\n";
  const bool ended = text.find(endLine) != std::string_view::npos;
  // An empty text counts as torn. A record with "column=0" that still has its end line is foreign.
  // Escaped line ends keep a name from imitating the end line.
  return started && !ended ? RecordText::kTorn : RecordText::kForeign;
}

namespace {

// Needs the list and the output to be held already, since the file ids are asked of the holds and
// the append start of the open output.
RunRecord RecordOfThisRun() {
  RunRecord r;
  r.list = State.InTarget;
  CheckIo(HeldFileId(State.InHold, r.listId));
  r.output = State.OutName;
  CheckIo(HeldFileId(State.OutHold, r.outputId));
  r.outputCreated = State.OutCreated;
  const AppendStart start = AppendStartOf(State.OutFile);
  r.outputLength = start.length;
  r.outputKept = start.kept;
  r.outputCut = start.cut;
  r.lineEndFirst = start.lineEndFirst;
  r.temporary = State.TempName;
  r.phrase = State.NoDescPhrase;
  r.column = State.DescColumn;
  return r;
}

// A failure in writing the record: one line names it, then the run ends
// as for any failed write, with the report (a full disk names its drive).
void RecordCheck(int code) {
  if (code == 0) return;
  WriteStdLn("Record file " + Quoted(State.RecordName) + " cannot be written.");
  RunError(code);
}

}  // namespace

void MakeRunRecord() {
  const std::string text = FormatRunRecord(RecordOfThisRun());
  TextFile& f = State.RecordFile;
  // Beside the list, on the temporary file's drive.
  SetErrorDrive(State.RecordName, State.TempDrive);
  if (!State.RecordMade) {
    AssignFile(f, State.RecordName, kRecordBuffer);
    // Exclusively: a record found now is another run's, one that works on
    // the list where no lock keeps two runs apart.
    const int code = CreateNewFile(f);
    if (code != kDosOk) CreateFailed(code, State.RecordName, "record");
    // Set before anything is written, so that DropRunRecord also removes a record whose writing
    // failed, and a later call rewrites this file instead of creating it.
    State.RecordMade = true;
  } else {
    RecordCheck(RewriteOwnFile(f));
  }
  RecordCheck(WriteText(f, text));
  RecordCheck(CloseFile(f));
  RecordCheck(SyncDirectoryOf(State.RecordName));
}

void NoteReplacementInRecord(uint64_t newLength) {
  TextFile& f = State.RecordFile;
  SetErrorDrive(State.RecordName, State.TempDrive);
  RecordCheck(AppendOwnFile(f));
  // ParseWhole reads these lines by position, and the closing end line is what shows that the note
  // is complete.
  RecordCheck(WriteText(f, "seen=" + Decimal(State.InSeen) + "\nline-end-due=" +
                               Decimal(static_cast<uint64_t>(State.InLineEndDue)) + "\nnew-length=" +
                               Decimal(newLength) + "\n" + std::string(kEnd) + "\n"));
  RecordCheck(CloseFile(f));
}

int DropRunRecord() {
  if (!State.RecordMade) return 0;
  // The file may still be open after a failed write; the result of this close is ignored because
  // the file is deleted next.
  if (ModeOf(State.RecordFile) != FileMode::kClosed) (void)CloseFile(State.RecordFile);
  const int code = DeleteOwnFile(State.RecordName);
  // A record already gone counts as removed. On other errors the flag stays set, so a later call
  // tries again.
  if (code == kDosOk || code == kDosFileNotFound) State.RecordMade = false;
  return code == kDosFileNotFound ? kDosOk : code;
}

}  // namespace filsift
