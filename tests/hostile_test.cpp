// Hostile input: what a careless upload, a broken disk tool or a malicious
// user can put in the list or in the program's way. Each case has the
// outcome it must have: the bytes carried as they stand, names handed to the
// batch as one argument that no shell ever parses, links and taken names at
// the temporary file's place never followed or emptied, devices and FIFOs
// refused without a hang, and very long lines and very large lists carried
// whole in fixed memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"
#include "list_outcome.h"

// The case tables name only the fields a case needs.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace filsift::test {
namespace {

using namespace std::string_literals;

const std::string kNulHead = Row("N\0L.ZIP"s, kPhrase);
const std::string kNulDescribed = Row("A\0B.ZIP"s, "a description \0 with a NUL"s);
const std::string kNulMore = "  \0 continuation with a NUL"s;

// Names that a shell would act on and that a terminal would obey, each the
// head line of an entry of its own (12 characters at most: the name).
const Lines kHostileNames = {"\x1b]0;PWN\x07", "\x1b[2J\x1b[H", "$(id>PW4)", "`id>PW5`", "a;id>PW6", "\x1b[31mRED",
                             "'\"\\\t*?~#!"};

std::string HostileNameList() {
  Lines lines;
  for (const auto& n : kHostileNames) {
    lines.push_back(Row(n, "Hostile name"));
    lines.push_back("");
  }
  lines.push_back(kBeta);
  return Crlf(lines);
}

std::string HostileNameKept() {
  Lines lines;
  for (const auto& n : kHostileNames) {
    lines.push_back(Row(n, "Hostile name"));
    lines.push_back("");
  }
  return Crlf(lines);
}

Lines NotExecuted(const Lines& names) {
  Lines out;
  for (const auto& n : names) out.push_back("ERROR:  batch file not excuted on file name \"" + n + "\".");
  return out;
}

Lines Repeat(const std::string& line, int n) { return Lines(static_cast<size_t>(n), line); }

const Lines kAllDescribed = {"All input file names had descriptions (none were written to the output file).",
                             "Output file \"{DIR}/nodesc.txt\" size = 0 : deleted."};

Lines OutputRefused(const std::string& name) {
  return Cat({Start(), {"Access denied for output file \"" + name + "\"."}, ReportStart(),
              {"Output file:  " + name, "              never opened or already closed; cannot determine file size.",
               "TempOut file: never opened.", "Shutdown completed."}});
}

const Case kHostile[] = {
    {.name = "nul_bytes_are_ordinary_characters",
     .files = {File("files.bbs", Crlf({kNulHead, kNulDescribed, kNulMore}))},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), Created(), kBlank, Totals(2, 1, 1), kDone}),
     .after = {Is("files.bbs", Crlf({kNulDescribed, kNulMore})), Is("nodesc.txt", Crlf({kNulHead}))}},
    {.name = "only_crs_are_blank_lines",
     // Every pair of blank lines is an entry: a blank head line and the
     // blank line that ends it; with the phrase, described.
     .files = {File("files.bbs", std::string(1000, '\r'))},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), Created(), kBlank, Totals(500, 0, 500), kAllDescribed, kDone}),
     .exit = 251,
     .after = {Is("files.bbs", Crlf(Repeat("", 1000))), Gone("nodesc.txt")}},
    {.name = "only_crs_in_empty_area_mode_lack_descriptions",
     .files = {File("files.bbs", std::string(4, '\r'))},
     .run = {.args = {"files.bbs", "nodesc.txt", "++"}},
     .out = Cat({Start("none", "none (description area is empty)"), Created(), kBlank, Totals(2, 2, 0), {kNotice},
                 kDone}),
     .exit = 252,
     .after = {Is("files.bbs", Crlf({kNotice})), Is("nodesc.txt", Crlf(Repeat("", 4)))}},
    {.name = "one_cr_alone_is_an_empty_list",
     .files = {File("files.bbs", "\r")},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), {"Input file \"{DIR}/files.bbs\" is empty.", "FILSIFT has nothing to do!"}}),
     .exit = 249},
    {.name = "hostile_names_reach_the_batch_as_one_argument",
     .files = {File("files.bbs", HostileNameList()), File("move.sh", kShRecorder)},
     .run = {.args = {"files.bbs", "nodesc.txt", "=move.sh"}, .env = {{"COMSPEC", "/bin/sh"}}},
     .out = Cat({Start("{DIR}/move.sh"), Created(), kBlank, Totals(8, 1, 7), kDone}),
     .after = {Is("files.bbs", HostileNameKept()), Is("nodesc.txt", Crlf({kBeta})),
               Is("log", ShLog(kHostileNames, "{DIR}/move.sh")), Gone("PW4"), Gone("PW5"), Gone("PW6")}},
    {.name = "hostile_names_in_a_log_keep_their_bytes",
     // Standard output is no terminal here: the log keeps the bytes exactly.
     .files = {File("files.bbs", HostileNameList()), File("move.sh", "exit 0\n")},
     .run = {.args = {"files.bbs", "nodesc.txt", "=move.sh"}, .env = {{"COMSPEC", "{DIR}/nosuch"}}},
     .out = Cat({Start("{DIR}/move.sh"), Created(), kBlank, NotExecuted(kHostileNames), Totals(8, 1, 7), kDone}),
     .exit = 253,
     .after = {Is("files.bbs", HostileNameKept()), Is("nodesc.txt", Crlf({kBeta})), Gone("PW4"), Gone("PW5"),
               Gone("PW6")},
     .notEmulated = kVforkIsAFork},
    {.name = "input_dev_zero",
     .run = {.args = {"/dev/zero", "nodesc.txt"}, .timeoutMs = 10000},
     .out = {"", "Access denied for input file \"/dev/zero\"."},
     .exit = 5,
     .needs = "/dev/zero"},
    {.name = "input_dev_full",
     .run = {.args = {"/dev/full", "nodesc.txt"}, .timeoutMs = 10000},
     .out = {"", "Access denied for input file \"/dev/full\"."},
     .exit = 5,
     .needs = "/dev/full"},
    {.name = "input_link_to_dev_zero",
     .files = {Symlink("files.bbs", "/dev/zero")},
     .run = {.args = {"files.bbs", "nodesc.txt"}, .timeoutMs = 10000},
     .out = {"", "Access denied for input file \"{DIR}/files.bbs\"."},
     .exit = 5,
     .needs = "/dev/zero"},
    {.name = "input_link_to_a_fifo",
     .files = {Fifo("list.fifo"), Symlink("files.bbs", "list.fifo")},
     .run = {.args = {"files.bbs", "nodesc.txt"}, .timeoutMs = 10000},
     .out = {"", "Access denied for input file \"{DIR}/files.bbs\"."},
     .exit = 5},
    {.name = "output_dev_full",
     .files = {File("files.bbs", kThree)},
     .run = {.args = {"files.bbs", "/dev/full"}, .timeoutMs = 10000},
     .out = OutputRefused("/dev/full"),
     .exit = 5,
     .needs = "/dev/full"},
    {.name = "output_dev_zero",
     .files = {File("files.bbs", kThree)},
     .run = {.args = {"files.bbs", "/dev/zero"}, .timeoutMs = 10000},
     .out = OutputRefused("/dev/zero"),
     .exit = 5,
     .needs = "/dev/zero"},
    {.name = "output_link_to_dev_full",
     .files = {File("files.bbs", kThree), Symlink("nodesc.txt", "/dev/full")},
     .run = {.args = {"files.bbs", "nodesc.txt"}, .timeoutMs = 10000},
     .out = OutputRefused("{DIR}/nodesc.txt"),
     .exit = 5,
     .needs = "/dev/full"},
    {.name = "output_link_to_a_fifo",
     .files = {File("files.bbs", kThree), Fifo("out.fifo"), Symlink("nodesc.txt", "out.fifo")},
     .run = {.args = {"files.bbs", "nodesc.txt"}, .timeoutMs = 10000},
     .out = OutputRefused("{DIR}/nodesc.txt"),
     .exit = 5},
    {.name = "output_link_to_a_directory",
     .files = {File("files.bbs", kThree), Dir("out.d"), Symlink("nodesc.txt", "out.d")},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = OutputRefused("{DIR}/nodesc.txt"),
     .exit = 5},
};
INSTANTIATE_TEST_SUITE_P(Hostile, ProgramTest, ::testing::ValuesIn(kHostile), CaseName);

// Text after a Ctrl-Z is no part of the list but is never destroyed: the new
// list is the new text, the Ctrl-Z, then every byte that followed it.
const Case kHostileAfterMends[] = {
    {.name = "text_after_ctrl_z_is_kept",
     .files = {File("files.bbs", kThree + "\x1a" + "\0\xff tail of a binary copy\r\n"s)},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), Created(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma}) + "\x1a" + "\0\xff tail of a binary copy\r\n"s),
               Is("nodesc.txt", Crlf({kBeta}))}},
};
INSTANTIATE_TEST_SUITE_P(HostileAfterMends, ProgramTest, ::testing::ValuesIn(kHostileAfterMends),
                         CaseName);

// --- generated input ---------------------------------------------------------

// The exit code and closing lines a run on a sifted text ends with (a new
// output file).
int ExpectedExit(const Sifted& s) {
  if (s.noDesc == 0) return 251;
  if (s.noDesc == s.entries) return 252;
  return 0;
}

std::string RandomBytes(unsigned seed, size_t size, bool withCtrlZ) {
  std::mt19937 rng(seed);
  std::string bytes(size, '\0');
  for (auto& b : bytes) {
    do b = static_cast<char>(rng() & 0xFF);
    while (!withCtrlZ && b == '\x1a');
  }
  return bytes;
}

void CheckSifted(const std::string& input, const std::string& what) {
  SCOPED_TRACE(what);
  Sifted s = SiftText(input, kPhrase, 34);
  ASSERT_FALSE(s.empty);
  CaseDir dir;
  MakeFixtures(dir.path(), {File("files.bbs", input)});
  Result r = RunFilsift(dir.path(), Launch{.args = {"files.bbs", "nodesc.txt"}});
  int code = ExpectedExit(s);
  EXPECT_EQ(r.exitCode, code) << Describe(r);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Total input file names processed:      " + PadLeft(std::to_string(s.entries), 5)),
            std::string::npos)
      << r.out;
  std::string list = code == 252 ? Crlf({kNotice}) : s.kept;
  size_t mark = input.find('\x1a');
  if (mark != std::string::npos) list += input.substr(mark);
  std::vector<After> after = {Is("files.bbs", list)};
  after.push_back(code == 251 ? Gone("nodesc.txt") : Is("nodesc.txt", s.moved));
  ExpectFiles(dir.path(), {}, after);
}

TEST(HostileInput, RandomBytes) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) CheckSifted(RandomBytes(seed, 64 * 1024, false), "seed " + std::to_string(seed));
}

// With Ctrl-Z among them: the text ends at the first, and what follows it
// stays behind it in the new list.
TEST(HostileInput, RandomBytesWithCtrlZKeepTheirTail) {
  for (unsigned seed : {5u, 6u}) CheckSifted(RandomBytes(seed, 64 * 1024, true), "seed " + std::to_string(seed));
}

// A list file made of a head line, a hole of `holeBytes` zero bytes that
// continues that line (sparse, so it is made at once), then `rest`.
std::string MakeSparseList(const std::string& path, const std::string& head, uint64_t holeBytes,
                           const std::string& rest) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  EXPECT_EQ(pwrite(fd, rest.data(), rest.size(), static_cast<off_t>(head.size() + holeBytes)),
            static_cast<ssize_t>(rest.size()));
  close(fd);
  return path;
}

// Compares a file with head + `zeros` zero bytes + tail, reading it in pieces.
void ExpectHeadZerosTail(const std::string& path, const std::string& head, uint64_t zeros, const std::string& tail) {
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
  ASSERT_EQ(static_cast<uint64_t>(st.st_size), head.size() + zeros + tail.size()) << path;
  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::vector<char> buf(1 << 20);
  uint64_t at = 0, total = static_cast<uint64_t>(st.st_size);
  bool same = true;
  while (at < total && same) {
    ssize_t n = read(fd, buf.data(), buf.size());
    ASSERT_GT(n, 0);
    for (ssize_t i = 0; i < n; ++i, ++at) {
      char want = at < head.size() ? head[at]
                  : at < head.size() + zeros ? '\0'
                                             : tail[at - head.size() - zeros];
      if (buf[static_cast<size_t>(i)] != want) {
        ADD_FAILURE() << path << " differs at byte " << at;
        same = false;
        break;
      }
    }
  }
  close(fd);
}

bool RoomFor(const std::string& dir, uint64_t bytes) {
  struct statvfs vfs{};
  return statvfs(dir.c_str(), &vfs) == 0 && static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize > bytes;
}

// One line long beyond any buffer, carried whole, the rest of the list after
// it read on at the right place: a line of `holeBytes` and more, then an
// entry with a long continuation line (copied by its offset), then one
// without description.
void HugeLine(uint64_t holeBytes) {
  CaseDir dir;
  if (!RoomFor(dir.path(), 3 * holeBytes)) GTEST_SKIP() << "not enough free space for a copy of the line";
  const std::string head = Row("HUGE.ZIP", kPhrase);
  const std::string longMore = " " + std::string(5000, 'y');
  const std::string after = Row("AFTER.ZIP", "Described, after the long line");
  const std::string last = Row("LAST.ZIP", kPhrase);
  MakeSparseList(dir / "files.bbs", head, holeBytes, "\r\n" + Crlf({after, longMore, last}));
  Result r = RunFilsift(dir.path(), Launch{.args = {"files.bbs", "nodesc.txt"}, .timeoutMs = 600000});
  EXPECT_EQ(r.exitCode, 0) << Describe(r);
  ExpectStdout(r.out, Cat({Start(), Created(), kBlank, Totals(3, 2, 1), kDone}), dir.path());
  EXPECT_EQ(ReadFile(dir / "files.bbs"), Crlf({after, longMore}));
  ExpectHeadZerosTail(dir / "nodesc.txt", head, holeBytes, "\r\n" + Crlf({last}));
  EXPECT_TRUE(TempFiles(dir.path()).empty());
  std::printf("a line of %llu bytes carried in %.1f s\n", static_cast<unsigned long long>(head.size() + holeBytes),
              r.seconds);
}

TEST(HostileInput, OneLineOf100MB) { HugeLine(100ull << 20); }

// Larger than 4 GiB: the line's length and the offsets of the lines after it
// do not fit 32 bits.
TEST(HostileInput, SparseListLargerThan4GiB) { HugeLine((4ull << 30) + 12345); }

// --- the temporary file's place ------------------------------------------

// The names the program will try for its temporary file when it starts
// within the next `seconds`: for each hundredth of a second, the first
// `depth` names of the sequence that the time of day starts.
std::vector<std::string> NextTempNames(double seconds, int depth) {
  unsetenv("TZ");  // as the program sees the time: the environment holds no TZ
  tzset();
  std::vector<std::string> names;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  int64_t startCs = static_cast<int64_t>(now.tv_sec) * 100 + now.tv_nsec / 10000000;
  for (int64_t cs = startCs - 10; cs < startCs + static_cast<int64_t>(seconds * 100); ++cs) {
    time_t sec = static_cast<time_t>(cs / 100);
    tm local{};
    localtime_r(&sec, &local);
    uint32_t low = static_cast<uint32_t>(local.tm_hour * 256 + local.tm_min);
    uint32_t high = static_cast<uint32_t>(local.tm_sec * 256 + static_cast<int>(cs % 100));
    uint32_t seed = (high << 16) | (low & 0xFFFF);
    for (int k = 0; k < depth; ++k) {
      seed = seed * 134775813u + 1u;
      uint32_t n = static_cast<uint32_t>((static_cast<uint64_t>(seed) * 1000000u) >> 32);
      std::string digits = std::to_string(n);
      names.push_back("TF" + std::string(6 - digits.size(), '0') + digits + ".{$}");
    }
  }
  return names;
}

// Plants a symbolic link at every name, to a file outside the list's
// directory; returns how many were planted.
size_t PlantLinks(const std::string& dir, const std::vector<std::string>& names, const std::string& target) {
  size_t planted = 0;
  for (const auto& n : names)
    if (symlink(target.c_str(), (dir + "/" + n).c_str()) == 0) ++planted;
  return planted;
}

// Every planted link still stands and points where it did; the file it
// points to is untouched.
void ExpectLinksIntact(const std::string& dir, const std::vector<std::string>& names, const std::string& target,
                       const std::string& victim, const std::string& victimText) {
  size_t broken = 0;
  for (const auto& n : names) {
    char buf[4096];
    ssize_t len = readlink((dir + "/" + n).c_str(), buf, sizeof buf);
    if (len < 0 || std::string(buf, static_cast<size_t>(len)) != target) ++broken;
  }
  EXPECT_EQ(broken, 0u) << "planted links changed or gone";
  EXPECT_EQ(ReadFile(victim), victimText) << "the file the links point to was written";
}

TEST(HostileInput, LinksPlantedAtTheNextTemporaryNamesAreNeverFollowed) {
  CaseDir dir, elsewhere;
  const std::string victim = elsewhere / "precious.txt";
  const std::string victimText = "the operator's precious file\n";
  WriteFile(victim, victimText);
  MakeFixtures(dir.path(), {Dir("bbs"), File("bbs/files.bbs", kThree)});
  std::vector<std::string> names = NextTempNames(5.0, 3);
  size_t planted = PlantLinks(dir / "bbs", names, victim);
  Result r = RunFilsift(dir.path(), Launch{.args = {"bbs/files.bbs", "nodesc.txt"}});
  EXPECT_EQ(r.exitCode, 0) << Describe(r);
  ExpectStdout(r.out, Cat({Start(), Created(), kBlank, Totals(3, 1, 2, "{DIR}/bbs/files.bbs"), kDone}),
               dir.path());
  EXPECT_EQ(ReadFile(dir / "bbs/files.bbs"), Crlf({kAlpha, kGamma}));
  EXPECT_EQ(ReadFile(dir / "nodesc.txt"), Crlf({kBeta}));
  ExpectLinksIntact(dir / "bbs", names, victim, victim, victimText);
  // Nothing but the planted links stands at a temporary name.
  EXPECT_EQ(TempFiles(dir.path()).size(), planted);
}

// Every name the program would try is taken: the temporary file cannot be
// made, the run ends with the DOS code for an existing file (80) and its
// report, the list unchanged and nothing planted touched.
TEST(HostileInput, AllTemporaryNamesTaken) {
  CaseDir dir, elsewhere;
  const std::string victim = elsewhere / "precious.txt";
  const std::string victimText = "the operator's precious file\n";
  WriteFile(victim, victimText);
  MakeFixtures(dir.path(), {Dir("bbs"), File("bbs/files.bbs", kThree)});
  std::vector<std::string> names = NextTempNames(5.0, 100);
  size_t planted = PlantLinks(dir / "bbs", names, victim);
  Result r = RunFilsift(dir.path(), Launch{.args = {"bbs/files.bbs", "nodesc.txt"}});
  EXPECT_EQ(r.exitCode, 80) << Describe(r);
  ExpectStdout(r.out,
               Cat({Start(), Created(),
                    {"re:Unknown error with temporary file \"{DIR}/bbs/{TEMP}\" \\(DOSError = 80\\)\\."},
                    ReportStart("{DIR}/bbs/files.bbs"),
                    {"Output file:  {DIR}/nodesc.txt", "              closed without error; file size = 0 : deleted.",
                     "TempOut file: never opened.", "Shutdown completed."}}),
               dir.path());
  EXPECT_EQ(ReadFile(dir / "bbs/files.bbs"), kThree);
  EXPECT_FALSE(Exists(dir / "nodesc.txt"));
  ExpectLinksIntact(dir / "bbs", names, victim, victim, victimText);
  EXPECT_EQ(TempFiles(dir.path()).size(), planted);
}

}  // namespace
}  // namespace filsift::test
