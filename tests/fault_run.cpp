/*
 * Turns fault plans into rules in a state file, runs the program with the injector preloaded and
 * pointed at that file, then reads the file back into the returned state. Trouble on the way is
 * recorded with ADD_FAILURE, which does not return from the function, so callers still get a
 * FaultRun.
 */
#include "fault_run.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <gtest/gtest.h>

#ifndef FILSIFT_FAULT_SHIM
#error "FILSIFT_FAULT_SHIM must name the built fault injector"
#endif

namespace filsift::test {

FaultRun RunWithFaults(const std::string& dir, Launch run, const FaultPlan& plan) {
  return RunWithFaults(dir, std::move(run), std::vector<FaultPlan>{plan});
}

FaultRun RunWithFaults(const std::string& dir, Launch run, const std::vector<FaultPlan>& plans) {
  // The state file lives outside the case directory, so that it is neither
  // counted nor seen among the files the run left.
  static CaseDir stateDir;
  const std::string statePath = stateDir / "fault-state";
  FaultRun out;
  fault::State init;
  for (const FaultPlan& plan : plans) {
    // A plan with op -1 adds no rule, so a lone default FaultPlan leaves ruleCount as it was.
    if (plan.op < 0) continue;
    if (init.ruleCount == fault::kMaxRules) {
      ADD_FAILURE() << "more fault rules than the injector takes";
      break;
    }
    fault::Rule& rule = init.rules[init.ruleCount++];
    rule.op = plan.op;
    rule.nth = plan.nth;
    rule.err = plan.err;
    rule.persist = plan.persist ? 1 : 0;
    rule.action = plan.action;
    rule.from = plan.from;
    // The state has one file and one text for all rules: with two append plans, the later one's
    // values stand.
    if (plan.action == fault::kAppend) {
      snprintf(init.file, sizeof init.file, "%s/%s", dir.c_str(), plan.appendTo.c_str());
      snprintf(init.text, sizeof init.text, "%s", plan.appendText.c_str());
    }
  }
  int fd = open(statePath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || write(fd, &init, sizeof init) != static_cast<ssize_t>(sizeof init)) {
    ADD_FAILURE() << "fault state " << statePath << ": " << strerror(errno);
    if (fd >= 0) close(fd);
    return out;
  }
  // run is a by-value copy, so these settings never reach the caller's Launch.
  run.env.push_back({"LD_PRELOAD", FILSIFT_FAULT_SHIM});
  run.env.push_back({"FILSIFT_FAULT_DIR", dir});
  run.env.push_back({"FILSIFT_FAULT_STATE", statePath});
  out.result = RunFilsift(dir, run);
  fault::State left;
  // The write above left the descriptor's offset past the struct, hence pread from 0.
  if (pread(fd, &left, sizeof left, 0) == static_cast<ssize_t>(sizeof left))
    out.state = left;
  else
    ADD_FAILURE() << "fault state could not be read back";
  close(fd);
  return out;
}

}  // namespace filsift::test
