// The sanitizer build catches what it is for. A fault planted into the
// program at start-up (tests/support/planted_fault.cpp) must end the run at
// once with the sanitizers' exit code 99 and their report, by the settings
// compiled into the program: the harness starts it with nothing in its
// environment but PATH and what a case names, so no ASAN_OPTIONS or
// UBSAN_OPTIONS reach it (their own exit code would be 1). Outside the
// sanitizer build there is nothing to catch it and the cases are skipped.
#include <string>

#include <gtest/gtest.h>

#include "harness.h"

namespace filsift::test {
namespace {

struct Planted {
  const char* kind;
  const char* report;  // in the report on standard error
};

const Planted kPlanted[] = {
    {"heap-overflow", "ERROR: AddressSanitizer: heap-buffer-overflow"},
    {"use-after-free", "ERROR: AddressSanitizer: heap-use-after-free"},
    {"signed-overflow", "runtime error: signed integer overflow"},
    {"leak", "ERROR: LeakSanitizer: detected memory leaks"},
};

class PlantedFault : public ::testing::TestWithParam<Planted> {};

TEST_P(PlantedFault, EndsTheRunWithTheCompiledInSettings) {
#ifndef FILSIFT_PLANTED_FAULT
  GTEST_SKIP() << "not the sanitizer build";
#else
  const Planted& p = GetParam();
  CaseDir dir;
  MakeFixtures(dir.path(), {File("files.bbs", "ALPHA.ZIP        1024  01-02-93  Sorts file lists by date\r\n")});
  Launch run;
  run.args = {"files.bbs", "nodesc.txt"};
  run.env = {{"LD_PRELOAD", FILSIFT_PLANTED_FAULT}, {"FILSIFT_PLANT", p.kind}};
  Result r = RunFilsift(dir.path(), run);
  EXPECT_EQ(r.exitCode, 99) << Describe(r) << "\n" << r.err;
  EXPECT_NE(r.err.find(p.report), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("planted fault: went on"), std::string::npos) << "the sanitizer let the run go on";
#endif
}

std::string PlantedName(const ::testing::TestParamInfo<Planted>& p) {
  std::string name = p.param.kind;
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(SanitizerBuild, PlantedFault, ::testing::ValuesIn(kPlanted), PlantedName);

}  // namespace
}  // namespace filsift::test
