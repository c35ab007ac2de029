#include "run/startup.h"

// The release, as `strings filsift | grep '^filsift '` finds it; no message
// of the program shows it.
#ifndef FILSIFT_VERSION
#define FILSIFT_VERSION "unknown"
#endif
[[gnu::used]] static const char kReleaseText[] = "filsift " FILSIFT_VERSION;

int main(int argc, char** argv) { return filsift::RunProgram(argc, argv); }
