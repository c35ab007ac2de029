// Starting a program and waiting for it (the DOS execute call).
#pragma once

#include <string>
#include <vector>

namespace filsift {

// Starts `argv[0]` with the arguments `argv` (no shell parses them), with the
// environment, standard handles and signal dispositions found at start, and
// waits for it. Returns 0 when it was started, else the DOS error code of the
// refused start. `resultWord` is 0 when the child exited with 0, non-zero when
// it exited otherwise or was killed.
//
// When a break signal arrives while the child runs, the child is sent the
// same signal and, when it does not end within a few seconds, killed; the
// call returns after the child has ended.
int ExecuteAndWait(const std::vector<std::string>& argv, int& resultWord);

// The value of an environment variable, empty when it is not set.
std::string GetEnvironment(const char* name);

}  // namespace filsift
