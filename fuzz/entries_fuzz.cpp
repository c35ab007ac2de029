// The reader, the line tests and CopyEntry against a small model of the
// entry rules written from the list format (tests/sift_model.cpp), the one
// the whole-program tests use: the lines written, in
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

#include "check/entries.h"
#include "core/pass_context.h"
#include "core/run_state.h"
#include "fuzz_support.h"
#include "files/textfile.h"
#include "sift_model.h"

namespace {

const size_t kBufferSizes[] = {65536, 1, 2, 3, 7, 64, 1024, 4096};

std::string dir;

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

  // A text with nothing to do has no entries in the model either.
  const test::Sifted want =
      test::SiftText(std::string(reinterpret_cast<const char*>(list), listSize), phrase, column);
  if (Get(out) != want.moved || Get(temp) != want.kept || ctx.EntryCount != static_cast<uint64_t>(want.entries)) {
    fprintf(stderr, "the files differ from the model (%d entries, buffer %zu, column %d, %s)\n", want.entries,
            buffer, column, phraseMode ? "phrase" : "empty area");
    abort();
  }
  return 0;
}
