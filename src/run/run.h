// Run control: start-up, the command line, the help and the exit handler.
#pragma once

#include <cstdint>
#include <string>

namespace filsift {

int RunProgram(int argc, char** argv);

void ParseCommandLine();
std::string ExpandPath(const std::string& name);
// The temporary file's name for a generator state: dir (ending in "/") + "TF" + six
// digits + ".{$}".
std::string TempNameFor(const std::string& dir, uint32_t seed);
uint32_t AdvanceTempSeed(uint32_t seed);

[[noreturn]] void ShowHelp(int code);

void ShutdownHandler();

}  // namespace filsift
