// The fixture of the file layer's tests: a list read line by line, the way
// the check pass reads it, and copied to a second file.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/textfile.h"
#include "test_support.h"

namespace filsift {

class TextFileTest : public test_support::TempDirTest {
 protected:
  TextFileTest() : TempDirTest("filsift_textfile") {}
  void TearDown() override {
    if (ModeOf(in_) != FileMode::kClosed) CloseFile(in_);
    if (ModeOf(out_) != FileMode::kClosed) CloseFile(out_);
    TempDirTest::TearDown();
  }

  // Reads every line the way the check pass does (end-of-text test, then
  // read) and copies each to a second file.
  struct Copied {
    std::vector<std::string> lines;  // the text of each line, as handed over
    std::vector<ListLine> meta;      // the facts of each line (its text is a view gone stale)
    std::string written;
  };
  Copied ReadAndCopy(const std::string& content, size_t inBuffer, size_t outBuffer) {
    Copied c;
    std::string inPath = Make("in.txt", content);
    AssignFile(in_, inPath, inBuffer);
    EXPECT_EQ(ResetFile(in_), 0);
    AssignFile(out_, Path("out.txt"), outBuffer);
    EXPECT_EQ(RewriteFile(out_), 0);
    for (int guard = 0; guard < 100000; ++guard) {
      bool atEnd = false;
      EXPECT_EQ(EndOfText(in_, atEnd), 0);
      if (atEnd) break;
      ListLine line;
      EXPECT_EQ(ReadListLine(in_, line), 0);
      c.lines.emplace_back(line.text);
      c.meta.push_back(line);
      EXPECT_EQ(WriteListLine(out_, line, in_), 0);
    }
    EXPECT_EQ(CloseFile(in_), 0);
    EXPECT_EQ(CloseFile(out_), 0);
    c.written = Read(Path("out.txt"));
    return c;
  }

  TextFile in_, out_;
};

using test_support::CrLfLines;
using test_support::InChild;

}  // namespace filsift
