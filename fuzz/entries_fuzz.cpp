// The reader, the line tests and CopyEntry against a small model of the
// entry rules written here from the list format: the lines written, in
// order, are exactly the lines read, each once, each in the file its entry
// belongs to (the output file for an entry that lacks its description, the
// temporary file otherwise), every one with CR LF.
//
// Input: byte 0 chooses the mode (bit 0: the phrase, else the empty
// description area) and the size of the file buffers (bits 1 to 3, down to
// one byte, so that every line end falls on a buffer edge somewhere); byte 1
// the description column (1 to 80); byte 2 the length of a phrase of the
// input's own (0: the default phrase), which follows; the rest is the list.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "check/entries.h"
#include "core/pass_context.h"
#include "core/run_state.h"
#include "fuzz_support.h"
#include "platform/textfile.h"

namespace {

const size_t kBufferSizes[] = {65536, 1, 2, 3, 7, 64, 1024, 4096};

std::string dir;

// --- the model ---------------------------------------------------------------

std::vector<std::string> SplitLines(const std::string& data) {
  std::vector<std::string> lines;
  size_t end = data.find('\x1a');
  std::string text = data.substr(0, end);
  size_t i = 0;
  while (i < text.size()) {
    size_t stop = text.find_first_of("\r\n", i);
    if (stop == std::string::npos) {
      lines.push_back(text.substr(i));
      break;
    }
    lines.push_back(text.substr(i, stop - i));
    i = stop + 1;
    if (text[stop] == '\r' && i < text.size() && text[i] == '\n') ++i;
  }
  return lines;
}

bool Continues(const std::string& line) {
  return !line.empty() && (line[0] == ' ' || line.find('|') != std::string::npos);
}

bool Lacks(const std::string& head, const std::string& phrase, int column) {
  size_t from = static_cast<size_t>(column - 1);
  if (!phrase.empty()) return head.size() >= from + phrase.size() && head.compare(from, phrase.size(), phrase) == 0;
  for (size_t i = from; i < head.size(); ++i)
    if (head[i] != ' ') return false;
  return true;
}

struct Expected {
  std::string out, temp;
  uint64_t entries = 0;
};

Expected Model(const std::vector<std::string>& lines, const std::string& phrase, int column) {
  Expected e;
  size_t i = 0;
  while (i < lines.size()) {
    std::string entry = lines[i] + "\r\n";
    bool lacks = Lacks(lines[i], phrase, column);
    ++i;
    while (i < lines.size()) {
      const std::string& l = lines[i];
      if (l.empty()) {
        entry += "\r\n";
        ++i;
        break;
      }
      if (!Continues(l)) break;
      entry += l + "\r\n";
      ++i;
    }
    (lacks ? e.out : e.temp) += entry;
    ++e.entries;
  }
  return e;
}

// --- the program's own -------------------------------------------------------

void Put(const std::string& path, const uint8_t* data, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) abort();
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n <= 0) abort();
    data += n;
    size -= static_cast<size_t>(n);
  }
  close(fd);
}

std::string Get(const std::string& path) {
  std::string text;
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) abort();
  char buf[65536];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(fd);
  return text;
}

void Check(int rc) {
  if (rc != 0) {
    fprintf(stderr, "a file operation failed with %d\n", rc);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // In memory where there is a tmpfs: the files are flushed at every close.
  char shm[] = "/dev/shm/filsift-fuzz-entries-XXXXXX";
  char tmp[] = "/tmp/filsift-fuzz-entries-XXXXXX";
  char* templ = access("/dev/shm", W_OK) == 0 ? shm : tmp;
  if (mkdtemp(templ) == nullptr) abort();
  dir = templ;
  filsift::fuzz::RemoveAtExit(dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace filsift;
  if (size < 3) return 0;
  bool phraseMode = (data[0] & 1) != 0;
  size_t buffer = kBufferSizes[(data[0] >> 1) & 7];
  int column = 1 + data[1] % 80;
  size_t ownPhrase = data[2] % 16;
  if (3 + ownPhrase > size) return 0;
  std::string phrase = !phraseMode ? std::string()
                       : ownPhrase == 0 ? std::string(kDefaultPhrase)
                                        : std::string(reinterpret_cast<const char*>(data) + 3, ownPhrase);
  const uint8_t* list = data + 3 + ownPhrase;
  size_t listSize = size - 3 - ownPhrase;

  const std::string in = dir + "/files.bbs", out = dir + "/out.txt", temp = dir + "/temp.txt";
  Put(in, list, listSize);

  State.NoDescPhrase = phrase;
  State.DescColumn = column;
  // Kept from input to input: a file keeps its buffer while its size stays.
  static TextFile inFile, outFile, tempFile;
  AssignFile(inFile, in, buffer);
  AssignFile(outFile, out, buffer);
  AssignFile(tempFile, temp, buffer);
  Check(ResetFile(inFile));
  Check(RewriteFile(outFile));
  Check(RewriteFile(tempFile));

  PassContext ctx;
  ctx.PhraseLen = static_cast<unsigned>(phrase.size());
  fuzz::CatchTheEnd();
  try {
    // The first line; an empty list, or one empty line alone, has nothing
    // to copy (the pass stops there).
    bool atEnd = false;
    CheckIo(ReadListLine(inFile, ctx.CurrentLine));
    CheckIo(EndOfText(inFile, atEnd));
    if (!(ctx.CurrentLine.Blank() && atEnd)) {
      ctx.KeepGoing = true;
      while (ctx.KeepGoing) {
        ++ctx.EntryCount;
        bool lacks = ClassifyLine(ctx, MissingDescTest);
        CopyEntry(ctx, lacks ? outFile : tempFile, inFile);
      }
    }
  } catch (const fuzz::RunEnded& end) {
    fprintf(stderr, "the pass ended with %d\n", end.code);
    abort();
  }
  Check(CloseFile(inFile));
  Check(CloseFile(outFile));
  Check(CloseFile(tempFile));

  std::vector<std::string> lines =
      SplitLines(std::string(reinterpret_cast<const char*>(list), listSize));
  Expected want;
  if (!(lines.empty() || (lines.size() == 1 && lines[0].empty()))) want = Model(lines, phrase, column);
  if (Get(out) != want.out || Get(temp) != want.temp || ctx.EntryCount != want.entries) {
    fprintf(stderr, "the files differ from the model (%zu lines read, buffer %zu, column %d, %s)\n", lines.size(),
            buffer, column, phraseMode ? "phrase" : "empty area");
    abort();
  }
  return 0;
}
