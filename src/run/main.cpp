#include "run/run.h"

int main(int argc, char** argv) { return filsift::RunProgram(argc, argv); }
