// The syntax help and the exit-code page.
#include "run/help.h"

#include "console/console.h"
#include "core/exit.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "util/text.h"

namespace filsift {
namespace {

// Both forms of the help print this text. The line length and the default column come from the
// constants, 80 and 34 at present, but the default phrase is typed out here, so a change to
// kDefaultPhrase has to be made here as well.
void WriteHelpBody() {
  WriteStdLn("         Syntax:  FILSIFT infile outfile [=batchfile] [+phrase+] [n]");
  WriteStdLn();
  WriteStdLn("\"Infile\" is ASCII text file names and descriptions (does not need sorting) in");
  WriteStdLn("either WildCat! (blank line ends) or PCBoard format.  Multi-line descriptions");
  WriteStdLn("with lines up to " + IntToText(kMaxLineLen) +
             " characters long are allowed.  File names that do not have");
  WriteStdLn("descriptions are removed from the \"infile\" and written to the \"outfile\".  The");
  WriteStdLn("default phrase that identifies \"no description\" is \"Description is unknown at");
  WriteStdLn("this time.\" (without the quotes).  A different phrase can be entered if it is");
  WriteStdLn("enclosed by \"plus\" signs.  Two adjacent \"plus\" signs (\"++\") indicate that the");
  WriteStdLn("description area is empty.  The default description area starts at column " +
             IntToText(kDefaultColumn) + ",");
  WriteStdLn("which can be changed by entering \"n\".  File names with descriptions will pass");
  WriteStdLn("the file name to an optionally invoked batch file, which can execute commands");
  WriteStdLn("on the parent file, e.g., moving it (an \"equal\" sign should precede the batch");
  WriteStdLn("file's name).  If \"outfile\" exists, \"no description\" file names are appended.");
  WriteStdLn("The three optional \"arguments\" can be entered in any sequence or combination.");
}

// These codes are plain text, tied to no constant: a code added to or changed in a Halt or
// ShowHelp call must be edited here by hand.
void WriteExitCodePage() {
  WriteStdLn("If no file names have descriptions, the \"infile\" is rewritten with a message");
  WriteStdLn("that this occurred (also goes to screen) and FILSIFT exits with an errorlevel");
  WriteStdLn("of 252.  Others:  0 = normal termination, 1 - 235 = DOS error codes (2 = file");
  WriteStdLn("not found, 3 = path not found, 5 = access denied), 236 = DOS version is < 3,");
  WriteStdLn("241 = cannot get COMSPEC environment, 244 = description starting");
  WriteStdLn("column error, 245 = \"no description\" phrase doesn't end with \"+\", 246 = batch");
  WriteStdLn("file not found; 247 = input and output files named the same, 248 = less than");
  WriteStdLn("2 or more than 5 parameters were on the command line, 249 = empty input file,");
  WriteStdLn("250 = all input file names had descriptions, 251 = output file size is 0 and");
  WriteStdLn("deleted, 253 = batch file didn't execute, and 254 = temporary file (rewritten");
  WriteStdLn("\"infile\") does not exist (highest code is used if more than one could occur).");
}

}  // namespace

// Both paths end in Halt, and callers rely on that: ColumnWord goes on to use its number with no
// return after the call. Code 248 comes with either form: no words leave ArgCount at 0 and give
// the full screen, one word gives the short form.
void ShowHelp(int code) {
  bool full = State.ArgCount == 0;
  if (!full) {
    // Callers with the other codes have already written their own message; those passing 248 write
    // none.
    if (code == 248) WriteStdLn("Less than two or more than five parameters were entered.");
    WriteStdLn();
  }
  WriteHelpBody();
  if (!full) {
    WriteStdLn();
    WriteStdLn("Enter FILSIFT without any parameters for display of the complete help screen.");
    // The short form ends here without waiting for a key, so a batch run with a wrong parameter is
    // not held at the prompt.
    Halt(code);
  }
  // The prompt goes to the display only, also when standard output is
  // redirected.
  WriteScreenLine("");
  // From the prompt on a key is read, not echoed; the terminal gets its
  // settings back as soon as it came.
  BeginKeyWait();
  WriteScreenText("Press ESCAPE to quit, any other key for exit codes...");
  int key = ReadKeyCode();
  EndKeyWait();
  WriteScreenLine("");
  // Ctrl-C counts as Escape here: it skips the page, yet the closing lines and the exit code stay
  // the same.
  if (key != kKeyEscape && key != kKeyCtrlC) {
    WriteStdLn();
    WriteExitCodePage();
    WriteStdLn();
    WriteStdLn("WildCat! is a trademark of Mustang Software, Inc. and PCBoard is a registered");
    WriteStdLn("trademark of Clark Development Company, Inc.");
  }
  WriteStdLn();
  // A hexadecimal escape takes in every hex digit after it, so text added behind it may need a
  // separate literal.
  WriteStdLn("Happy Checking! \x02");
  Halt(code);
}

}  // namespace filsift
