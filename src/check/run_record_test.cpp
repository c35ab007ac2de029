#include <gtest/gtest.h>

#include <string>

#include "check/run_record.h"

namespace filsift {
namespace {

RunRecord Awkward() {
  RunRecord r;
  // Names may hold spaces (one at the end too), line ends, "%" and bytes
  // above 127; the cut bytes hold the end mark and whatever followed it.
  r.list = "/srv/bbs/area 1/FILES.BBS ";
  r.listId = {2049, 1234567890123ull};
  r.output = "/srv/out/no\ndesc%20.txt\xE9";
  r.outputId = {18446744073709551615ull, 0};
  r.outputCreated = false;
  r.outputLength = 5000000000ull;
  r.outputKept = 5000000000ull - 6;
  r.outputCut = std::string("\x1A\r\nX\0", 5) + "=";
  r.lineEndFirst = true;
  r.temporary = "/srv/bbs/area 1/TF004711.{$}";
  r.phrase = "";
  r.column = 80;
  return r;
}

void ExpectSame(const RunRecord& a, const RunRecord& b) {
  EXPECT_EQ(a.list, b.list);
  EXPECT_TRUE(a.listId == b.listId);
  EXPECT_EQ(a.output, b.output);
  EXPECT_TRUE(a.outputId == b.outputId);
  EXPECT_EQ(a.outputCreated, b.outputCreated);
  EXPECT_EQ(a.outputLength, b.outputLength);
  EXPECT_EQ(a.outputKept, b.outputKept);
  EXPECT_EQ(a.outputCut, b.outputCut);
  EXPECT_EQ(a.lineEndFirst, b.lineEndFirst);
  EXPECT_EQ(a.temporary, b.temporary);
  EXPECT_EQ(a.phrase, b.phrase);
  EXPECT_EQ(a.column, b.column);
}

TEST(RunRecord, ReadsBackWhatItWrote) {
  RunRecord other = Awkward();
  other.outputCreated = true;
  other.outputLength = other.outputKept = 0;
  other.outputCut.clear();
  other.lineEndFirst = false;
  other.phrase = "Description is unknown at this time.";
  other.column = 1;
  for (const RunRecord& r : {Awkward(), other}) {
    const std::string text = FormatRunRecord(r);
    // One record line per key, and nothing that is no plain text in it.
    for (char c : text) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << static_cast<int>(c);
    RunRecord back;
    ASSERT_EQ(ParseRunRecord(text, back), RecordText::kWhole) << text;
    ExpectSame(back, r);
  }
}

// A record is known as cut short in its writing wherever the cut fell; a
// text that is no such start is nobody's record to act on.
TEST(RunRecord, TellsATornRecordFromAForeignText) {
  const std::string text = FormatRunRecord(Awkward());
  RunRecord r;
  for (size_t n = 0; n < text.size(); ++n)
    EXPECT_EQ(ParseRunRecord(text.substr(0, n), r), RecordText::kTorn) << n << " of " << text.size() << " bytes";
  const struct {
    const char* what;
    std::string text;
  } foreign[] = {
      {"another program's file", "kept by hand\n"},
      {"another version", "filsift run record 2\n" + text.substr(text.find('\n') + 1)},
      {"a whole record with a bad number",
       [&] {
         std::string t = text;
         t.replace(t.find("column=80"), 9, "column=81");
         return t;
       }()},
      {"kept and length that do not fit the cut",
       [&] {
         std::string t = text;
         t.replace(t.find("output-kept=") + 12, 1, "3");
         return t;
       }()},
      {"a bad escape", [&] {
         std::string t = text;
         t.replace(t.find("%0A"), 3, "%0G");
         return t;
       }()},
      {"text after the end", text + "more\n"},
  };
  for (const auto& f : foreign) EXPECT_EQ(ParseRunRecord(f.text, r), RecordText::kForeign) << f.what;
}

// The note of the replacement, appended to a whole record: read whole, or
// left out where its writing was cut short.
TEST(RunRecord, ReadsTheNoteOfTheReplacementOnlyWhole) {
  const std::string text = FormatRunRecord(Awkward());
  const std::string note = "seen=123456789012\nline-end-due=2\nnew-length=99\nend\n";
  RunRecord r;
  ASSERT_EQ(ParseRunRecord(text + note, r), RecordText::kWhole);
  EXPECT_TRUE(r.replacing);
  EXPECT_EQ(r.seen, 123456789012u);
  EXPECT_EQ(r.lineEndDue, LineEndDue::kLf);
  EXPECT_EQ(r.newLength, 99u);
  for (size_t n = 0; n < note.size(); ++n) {
    ASSERT_EQ(ParseRunRecord(text + note.substr(0, n), r), RecordText::kWhole) << n;
    EXPECT_FALSE(r.replacing) << n;
  }
  EXPECT_EQ(ParseRunRecord(text + "seen=1\nline-end-due=3\nnew-length=1\nend\n", r), RecordText::kForeign);
  EXPECT_EQ(ParseRunRecord(text + note + "x", r), RecordText::kForeign);
}

TEST(RunRecord, StandsBesideItsList) {
  EXPECT_EQ(RunRecordNameFor("/srv/bbs/FILES.BBS"), "/srv/bbs/FILES.BBS.{R}");
  EXPECT_EQ(RunRecordNameFor("FILES.BBS"), "FILES.BBS.{R}");
  // A name as long as a system allows still leaves room for the suffix.
  const std::string longest(255, 'L');
  EXPECT_EQ(RunRecordNameFor(longest), longest.substr(0, 250) + ".{R}");
}

}  // namespace
}  // namespace filsift
