/*
 * Builds a random list together with the texts a complete run should leave, and later compares the
 * files on disk with that model. MixedModel fills list, kept and moved in one pass over the
 * entries, so the three agree by construction. Inspect judges the list first, then the output
 * file, then the temporary files, since whether the list was replaced decides what the other two
 * may hold.
 */
#include "list_outcome.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>

namespace filsift::test {

bool StartsWith(const std::string& text, const std::string& head) {
  return head.size() <= text.size() && text.compare(0, head.size(), head) == 0;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  // The size test comes first because the subtraction is unsigned and would wrap for a tail longer
  // than the text.
  return tail.size() <= text.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

ListModel MixedModel(int entries, unsigned seed, const std::string& old, bool outExists) {
  ListModel m;
  m.old = old;
  m.outExists = outExists;
  // The appended text goes where an end mark in the last 128 bytes stood.
  size_t from = old.size() > 128 ? old.size() - 128 : 0;
  // With 200 bytes of old text the search starts at 72, so a mark at 50 counts as plain text and
  // stays.
  size_t mark = old.find('\x1a', from);
  m.oldKept = mark == std::string::npos ? old : old.substr(0, mark);
  std::mt19937 rng(seed);
  // Plain modulo on mt19937 gives the same list for a seed with every standard library. Adding or
  // reordering picks changes the list of every seed.
  auto pick = [&rng](unsigned n) { return static_cast<unsigned>(rng() % n); };
  const char* ends[] = {"\r\n", "\n", "\r"};
  for (int i = 0; i < entries; ++i) {
    // Entry 7 gives 100007, cut to F00007.ZIP; names repeat from entry 100000 on.
    std::string name = "F" + std::to_string(100000 + i).substr(1) + ".ZIP";
    bool missing = pick(3) == 0;
    std::string desc = missing ? kPhrase : "Utility number " + std::to_string(i);
    if (!missing && pick(6) == 0) desc = " " + kPhrase;  // one column late: described
    Lines lines{Row(name, desc)};
    bool wildcat = pick(2) == 0;
    unsigned more = pick(3);
    for (unsigned k = 0; k < more; ++k) {
      std::string text = "more about " + name + ", line " + std::to_string(k + 2);
      lines.push_back(wildcat ? "  " + text : std::string(31, ' ') + "| " + text);
    }
    if (wildcat) lines.push_back("");
    std::string raw;
    for (const auto& l : lines) {
      // A CR before the LF of a blank line would read as one line end.
      std::string end = ends[pick(3)];
      if (!raw.empty() && raw.back() == '\r' && l.empty()) end = "\r\n";
      raw += l + end;
    }
    // The list keeps its mixed line ends, while the expected texts have CR LF throughout.
    m.list += raw;
    (missing ? m.moved : m.kept) += Crlf(lines);
    ++m.entries;
    if (missing) ++m.movedCount;
  }
  return m;
}

namespace {

std::string DirPart(const std::string& rel) {
  size_t slash = rel.rfind('/');
  return slash == std::string::npos ? "" : rel.substr(0, slash);
}

}  // namespace

Found Inspect(const std::string& dir, const ListModel& m, const std::string& listRel,
              const std::string& outRel, const std::vector<std::string>& others) {
  Found f;
  auto fail = [&f](const std::string& why) {
    f.ok = false;
    f.why += why + "\n";
  };

  struct stat st{};
  // lstat does not follow links, so a symbolic link in the list's place fails too.
  if (lstat((dir + "/" + listRel).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    fail("the list is missing or no plain file");
  } else {
    f.list = ReadFile(dir + "/" + listRel);
  }
  f.replaced = f.list == m.kept;
  if (!f.replaced && f.list != m.list)
    fail("the list is neither the original nor the complete result (" + std::to_string(f.list.size()) +
         " bytes; original " + std::to_string(m.list.size()) + ", result " + std::to_string(m.kept.size()) + ")");

  bool outThere = lstat((dir + "/" + outRel).c_str(), &st) == 0;
  std::string added;
  bool outUntouched = false;
  if (!outThere) {
    if (m.outExists) fail("the output file has disappeared");
    outUntouched = !m.outExists;
  } else {
    f.out = ReadFile(dir + "/" + outRel);
    // Must precede the prefix test: an untouched file that still ends in its end mark also starts
    // with oldKept, and the mark would then be taken for added text.
    if (m.outExists && f.out == m.old) {
      outUntouched = true;
    } else if (!StartsWith(f.out, m.oldKept)) {
      fail("the output file's old text has changed (" + std::to_string(f.out.size()) + " bytes)");
    } else {
      added = f.out.substr(m.oldKept.size());
      // The added text may be just the first part of moved, as an interrupted run leaves it.
      if (!StartsWith(m.moved, added))
        fail("the output file gained text that is not the moved entries in order (" + std::to_string(added.size()) +
             " bytes added)");
    }
  }
  // A short append is harmless while the old list still holds the entries, but not once it is
  // replaced.
  if (f.replaced && added != m.moved && !m.moved.empty())
    fail("the list was replaced but the output file holds " + std::to_string(added.size()) + " of the " +
         std::to_string(m.moved.size()) + " bytes of moved entries: entries are lost");

  f.temps = TempFiles(dir);
  std::string listDir = DirPart(listRel);
  for (const auto& t : f.temps) {
    if (DirPart(t) != listDir) {
      fail("temporary file " + t + " is not beside the list");
      continue;
    }
    // After the list and the new list changed places, the old list stands
    // under the temporary name until it is deleted.
    const std::string held = ReadFile(dir + "/" + t);
    // A partly written or empty new list passes as a prefix of kept.
    if (!StartsWith(m.kept, held) && !(f.replaced && held == m.list))
      fail("temporary file " + t + " holds text that is not the kept entries in order");
  }

  std::set<std::string> allowed = {listRel, outRel};
  f.recordLeft = lstat((dir + "/" + RecordOf(listRel)).c_str(), &st) == 0;
  if (f.recordLeft) allowed.insert(RecordOf(listRel));
  for (const auto& o : others) allowed.insert(o);
  for (const auto& t : f.temps) allowed.insert(t);
  // Parent directories are allowed as well: SUB/X/FILES.BBS adds SUB/X and SUB.
  for (std::string p : std::vector<std::string>(allowed.begin(), allowed.end()))
    for (p = DirPart(p); !p.empty(); p = DirPart(p)) allowed.insert(p);
  std::vector<std::string> all;
  Walk(dir, "", all);
  for (const auto& p : all)
    if (allowed.count(p) == 0) fail("unexpected file left: " + p);

  f.outUntouched = outUntouched;
  // A record left behind does not count against untouched.
  f.untouched = f.list == m.list && outUntouched && f.temps.empty();
  return f;
}

std::string RecordOf(const std::string& listRel) { return listRel + ".{R}"; }

long EnvCount(const char* name, long fallback) {
  const char* v = getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  char* end = nullptr;
  long n = strtol(v, &end, 10);
  // The whole value must be a number: "12" gives 12, while "12x" and "-1" give the fallback.
  return end != nullptr && *end == '\0' && n >= 0 ? n : fallback;
}

}  // namespace filsift::test
