/*
 * Builds expected screen text and list rows as vectors of lines that carry no line ends; Crlf
 * turns them into the bytes to compare or write. Cat joins smaller blocks into larger ones, with
 * {""} as one empty line. No state is shared, so call order is free.
 */
#include "program_text.h"

namespace filsift::program_text {

Lines Cat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::string Crlf(const Lines& lines) {
  std::string out;
  // An empty string still gives a bare CR LF; an empty list gives no text.
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

std::string Pad(std::string text, size_t width) {
  // Longer text comes back whole, never cut.
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string PadLeft(const std::string& text, size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string Row(const std::string& name, const std::string& desc) {
  // 13 + 8 + 12 characters precede the description, hence column 34; a name over 13 characters
  // pushes it right.
  return Pad(name, 13) + "    1024" + "  01-02-93  " + desc;
}

Lines Settings(const std::string& batch, const std::string& phrase, const std::string& column) {
  return {"Batch file to execute:     " + batch, "\"No description\" phrase:   " + phrase,
          "Description start column:  " + column, ""};
}

Lines Start(const std::string& batch, const std::string& phrase, const std::string& column) {
  return Cat({{""}, Settings(batch, phrase, column)});
}

Lines Created(const std::string& out) {
  return {"Output file \"" + out + "\" not found.", "Output file \"" + out + "\" created."};
}

Lines Totals(int entries, int noDesc, int desc, const std::string& in, const std::string& out) {
  // The safety test spells out the three count lines itself, so wording and width must change in
  // both places.
  return {"",
          "Input file:   " + in,
          "Output file:  " + out,
          "Total input file names processed:      " + PadLeft(std::to_string(entries), 5),
          "Total without descriptions to output:  " + PadLeft(std::to_string(noDesc), 5),
          "Total descriptions retained in input:  " + PadLeft(std::to_string(desc), 5),
          ""};
}

Lines FullHelp() { return Cat({{""}, kHelpBody, {""}, kExitCodePage, kHelpEnd}); }

Lines ShortHelp(const Lines& error) {
  // Shares kHelpBody with FullHelp, but closes with a hint instead of the exit code page.
  return Cat({{""}, error, {""}, kHelpBody,
              {"", "Enter FILSIFT without any parameters for display of the complete help screen."}});
}

Lines ReportStart(const std::string& in) {
  return {"", "Attempting to close all open files and shut down . . .", "Input file:   " + in,
          "              closed without error."};
}

}  // namespace filsift::program_text
