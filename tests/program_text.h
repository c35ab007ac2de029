// The program's messages and the list rows as the whole-program tests of
// every platform expect them, and the text helpers that build them.
// Standard C++ alone: the POSIX and the Windows harness both take it in.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "help_text.h"

namespace filsift::program_text {

using Lines = std::vector<std::string>;

// The parts one after the other.
Lines Cat(std::initializer_list<Lines> parts);
std::string Crlf(const Lines& lines);  // every line followed by CR LF
std::string Pad(std::string text, size_t width);
std::string PadLeft(const std::string& text, size_t width);

// The list and the output file of a case as the program names them ({DIR}:
// the case directory's full name as the program spells it).
#if defined(_WIN32)
inline const std::string kListShown = "{DIR}\\FILES.BBS";
inline const std::string kOutShown = "{DIR}\\NODESC.TXT";
#else
inline const std::string kListShown = "{DIR}/files.bbs";
inline const std::string kOutShown = "{DIR}/nodesc.txt";
#endif

inline const std::string kPhrase = "Description is unknown at this time.";
inline const std::string kNotice = "There were no file names with descriptions in the input file.";

// A head line in the usual layout: name in columns 1 to 13, size and date,
// the description from column 34.
std::string Row(const std::string& name, const std::string& desc);

// The settings display and its closing empty line.
Lines Settings(const std::string& batch = "none", const std::string& phrase = kPhrase,
               const std::string& column = "34");

// The empty line of the command line, then the settings display.
Lines Start(const std::string& batch = "none", const std::string& phrase = kPhrase,
            const std::string& column = "34");

// The output probe's not-found line and the creation line.
Lines Created(const std::string& out = kOutShown);

// The empty line of the blank-line rule after the loop, the paths and totals.
Lines Totals(int entries, int noDesc, int desc, const std::string& in = kListShown,
             const std::string& out = kOutShown);

inline const Lines kBlank = {""};  // the blank-line rule before the loop
inline const Lines kDone = {"FILSIFT is done!"};

using help_text::kExitCodePage;
using help_text::kHelpBody;
using help_text::kHelpEnd;

Lines FullHelp();

// A command-line error: its message lines, then the short help.
Lines ShortHelp(const Lines& error);
inline const Lines kCount = {"Less than two or more than five parameters were entered."};

// The file part of the shutdown report, up to the output file's lines.
Lines ReportStart(const std::string& in = kListShown);

}  // namespace filsift::program_text
