// Whole-program test harness on Windows: runs the built filsift.exe as a
// real child process (no console: an unattended run) in a fresh directory
// per case and compares what it wrote and left behind.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "program_text.h"

namespace filsift::wintest {

// The expected texts and the helpers that build them (Lines, Cat, Row,
// Start, Totals, ...).
using namespace program_text;

// A file of the case directory before the run, with Windows attributes.
struct Fixture {
  std::string name;
  std::string bytes;
  unsigned long attributes = 0;  // FILE_ATTRIBUTE_*; 0 for none
  bool directory = false;
};

// What a file must look like after the run.
struct After {
  enum class Kind { Bytes, Unchanged, Absent, Present };
  std::string name;
  std::string bytes;
  Kind kind = Kind::Bytes;
};
After Is(std::string name, std::string bytes);
After Unchanged(std::string name);
After Gone(std::string name);

struct Case {
  std::string name;
  std::vector<Fixture> files;
  std::vector<std::string> args;  // "{DIR}" expanded
  // Environment changes: a value replaces the variable, an absent value
  // (nullopt-like: `remove`) takes it away. "{DIR}" and "{CMD}" (the
  // system's cmd.exe) expanded.
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> removeEnv;
  Lines out;  // expected standard output, each line ending in CR LF
  int exit = 0;
  std::vector<After> after;
  std::string dir;  // where to make the case directory; empty: the temporary directory
  bool tempsMayStay = false;  // a temporary file may be left (an end the report describes)
  // Called with the case directory once its files are made, before the run,
  // and right after the run, before anything is checked.
  std::function<void(const std::string& dir)> beforeRun;
  std::function<void()> afterRun;
};

std::ostream& operator<<(std::ostream& os, const Case& c);

// Makes the fixtures, runs the program and checks everything the case says:
// standard output line for line ({DIR}: the case directory's full name as the
// program spells it; {TEMP}: TF, six digits and ".{$}"; {ADDR}: a program
// address; a line starting with "re:" is a regular expression with the same
// placeholders), the exit code, every After, that no temporary file is left
// and that nothing else appeared.
void RunCase(const Case& c);

}  // namespace filsift::wintest
