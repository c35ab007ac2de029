// The help's texts exactly as the program writes them, for the
// whole-program tests of every platform.
#pragma once

#include <string>
#include <vector>

namespace filsift::help_text {

// Holds the help text as expected output, split into three runs of screen lines that a test can
// compare whole or in part. Each element is one line without its line end, and an empty string
// stands for a blank line, so joining the elements and adding line ends is left to the user of the
// lists. Spacing, line breaks and escaped quotes are part of the expected bytes: rewrapping a
// sentence changes what a test demands. Being inline, the lists are shared by every source file
// that includes them, and are initialized before namespace-scope tables defined after the include.
inline const std::vector<std::string> kHelpBody = {
    "         Syntax:  FILSIFT infile outfile [=batchfile] [+phrase+] [n]",
    "",
    "\"Infile\" is ASCII text file names and descriptions (does not need sorting) in",
    "either WildCat! (blank line ends) or PCBoard format.  Multi-line descriptions",
    "with lines up to 80 characters long are allowed.  File names that do not have",
    "descriptions are removed from the \"infile\" and written to the \"outfile\".  The",
    "default phrase that identifies \"no description\" is \"Description is unknown at",
    "this time.\" (without the quotes).  A different phrase can be entered if it is",
    "enclosed by \"plus\" signs.  Two adjacent \"plus\" signs (\"++\") indicate that the",
    "description area is empty.  The default description area starts at column 34,",
    "which can be changed by entering \"n\".  File names with descriptions will pass",
    "the file name to an optionally invoked batch file, which can execute commands",
    "on the parent file, e.g., moving it (an \"equal\" sign should precede the batch",
    "file's name).  If \"outfile\" exists, \"no description\" file names are appended.",
    "The three optional \"arguments\" can be entered in any sequence or combination.",
};

// The closing rule about the highest code decides real cases: when every entry has a description
// and the output file ends up empty, both 250 and 251 apply, and the run returns 251. An output
// file that already held text stays, so the same list then gives 250.
inline const std::vector<std::string> kExitCodePage = {
    "If no file names have descriptions, the \"infile\" is rewritten with a message",
    "that this occurred (also goes to screen) and FILSIFT exits with an errorlevel",
    "of 252.  Others:  0 = normal termination, 1 - 235 = DOS error codes (2 = file",
    "not found, 3 = path not found, 5 = access denied), 236 = DOS version is < 3,",
    "241 = cannot get COMSPEC environment, 244 = description starting",
    "column error, 245 = \"no description\" phrase doesn't end with \"+\", 246 = batch",
    "file not found; 247 = input and output files named the same, 248 = less than",
    "2 or more than 5 parameters were on the command line, 249 = empty input file,",
    "250 = all input file names had descriptions, 251 = output file size is 0 and",
    "deleted, 253 = batch file didn't execute, and 254 = temporary file (rewritten",
    "\"infile\") does not exist (highest code is used if more than one could occur).",
};

// The full help's last lines, after the exit-code page.
inline const std::vector<std::string> kHelpEnd = {
    "", "WildCat! is a trademark of Mustang Software, Inc. and PCBoard is a registered",
    "trademark of Clark Development Company, Inc.", "", "Happy Checking! \x02"};

}  // namespace filsift::help_text
