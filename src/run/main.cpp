/*
 * Passes the arguments on; what RunProgram returns becomes the exit status.
 */
#include "run/startup.h"

int main(int argc, char** argv) { return filsift::RunProgram(argc, argv); }
