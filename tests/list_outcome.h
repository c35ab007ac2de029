// A generated list with what a complete run makes of it, and the check of
// what a run left behind against the promise to the operator: the list is
// whole (as it was, or as a complete run leaves it), every entry stands in
// the list or in the output file, the output file's old text is unchanged in
// front, and temporary files are reported.
#pragma once

#include <string>
#include <vector>

#include "harness.h"
#include "sift_model.h"

namespace filsift::test {

struct ListModel {
  std::string list;     // the list before the run
  std::string kept;     // the list after a complete run
  std::string moved;    // what a complete run appends to the output file
  std::string old;      // the output file before the run ("" and absent: none)
  std::string oldKept;  // the part of `old` that stays in front when appending
  bool outExists = true;
  int entries = 0;
  int movedCount = 0;
};

// Both layouts mixed: WildCat! entries with indented lines and a closing
// blank line, PCBoard entries with "|" lines; about a third lack their
// description; line ends CR LF, LF or CR. `old` is the output file's text.
ListModel MixedModel(int entries, unsigned seed, const std::string& old, bool outExists = true);

// What a run left, as seen against the model.
struct Found {
  bool ok = true;
  std::string why;       // the broken promises, one per line
  bool replaced = false; // the list is the complete result
  bool untouched = false;
  bool outUntouched = false;  // the output file is as it was before the run
  std::string list, out;
  std::vector<std::string> temps;  // relative to the case directory
  bool recordLeft = false;  // the run's record stands beside the list
};

// The run's record beside the list `listRel`.
std::string RecordOf(const std::string& listRel);

// Inspects the list `listRel` and the output file `outRel` (relative to
// dir). `others` names more paths allowed in the case directory; the run's
// record is allowed, and told.
Found Inspect(const std::string& dir, const ListModel& m, const std::string& listRel,
              const std::string& outRel, const std::vector<std::string>& others = {});

// A count (or seed) from the environment variable `name`, for long runs;
// `fallback` when it is not set to a number.
long EnvCount(const char* name, long fallback);

bool StartsWith(const std::string& text, const std::string& head);
bool EndsWith(const std::string& text, const std::string& tail);

}  // namespace filsift::test
