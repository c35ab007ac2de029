// Runs the program with the fault injector preloaded (see
// support/fault_shim.h): counts its calls on the case directory's files, or
// fails or kills it at one call position.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"
#include "support/fault_shim.h"

namespace filsift::test {

struct FaultPlan {
  int op = -1;  // fault::Op, or -1 to count only
  uint32_t nth = 0;
  int err = 0;
  bool persist = false;
  uint32_t action = fault::kFail;
  // kAppend: what is appended to which file (relative to the case
  // directory), as another program would at that moment.
  std::string appendTo, appendText;
  // Calls counted only from the first call of this operation on (-1: from
  // the start).
  int from = -1;
};

struct FaultRun {
  Result result;
  fault::State state;  // the counts and what was acted on, as the run left them
};

FaultRun RunWithFaults(const std::string& dir, Launch run, const FaultPlan& plan);
// Several plans at once (at most fault::kMaxRules), each counted on its own.
FaultRun RunWithFaults(const std::string& dir, Launch run, const std::vector<FaultPlan>& plans);

}  // namespace filsift::test
