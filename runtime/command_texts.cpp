#include "runtime/command_texts.h"

#include "runtime/decisions/shown_input.h"
#include "runtime/version.h"

namespace runtime {
namespace {

constexpr std::string_view kUsage =
    " [FREQUENCY]...\n"
    "  or:  bobtale --table [--feet | --metres] [FREQUENCY]...\n"
    "  or:  bobtale --help | --version\n";

constexpr std::string_view kHelpBody =
    "Draws the BOBTALE curtain antenna, three vertical wires hanging from one\n"
    "top wire, with its three lengths in metres for a frequency in MHz.\n"
    "\n"
    "For scripts, give the frequencies as arguments: each result page is written\n"
    "as plain text. With --table, one tab-separated line is written for each\n"
    "frequency instead, after a header line; without FREQUENCY arguments the\n"
    "table reads the frequencies from standard input, one a line. For example:\n"
    "  bobtale 3.5 3.7 7.1\n"
    "  bobtale -t < freqs.txt\n"
    "With --feet the table gives the lengths in feet instead (top_wire_ft,\n"
    "section_ft, vertical_ft), converted exactly and rounded once to two\n"
    "decimals; for an aligned table:\n"
    "  bobtale -t -f < freqs.txt | column -t\n"
    "A FREQUENCY must be one number in MHz, written as the entry reads it (3.7,\n"
    "7.05, 14E0), greater than zero, with nothing else but blanks around it:\n"
    "3,7 or '7 MHz' is refused, never read as something else.\n"
    "\n"
    "Without arguments the calculator runs on the terminal. Keys while the\n"
    "frequency is typed: the printable characters (at most 255), Backspace or\n"
    "Left to erase the last one, Esc to erase the line, Enter to end it. A\n"
    "negative frequency ends the program. On the result page Q or q ends it, any\n"
    "other key starts a new calculation.\n"
    "\n"
    "When standard input is not a terminal, keys are read from it; when standard\n"
    "output is not a terminal, or TERM is dumb, each page is written as plain\n"
    "text lines. For example:\n"
    "  echo 3.7 | bobtale\n"
    "These are still keys: after a result page the next key answers the page, so\n"
    "of a second frequency on the next line the first character is taken as that\n"
    "answer (3.6 is read as .6). Give a script's frequencies as arguments or to\n"
    "--table instead.\n"
    "\n"
    "Options:\n"
    "  -t, --table    one line per frequency: frequency_mhz, top_wire_m,\n"
    "                 section_m and vertical_m, the lengths as the page shows them\n"
    "  -f, --feet     with --table: the lengths in feet, two decimals\n"
    "      --metres   with --table: the lengths in metres (the default); of\n"
    "                 --feet and --metres the last one given holds\n"
    "  -h, --help     print this help and exit\n"
    "  -V, --version  print the version and exit\n"
    "  --             end of the options: every argument after it is a frequency\n"
    "\n"
    "Exit status: 0 after Q, q, a negative frequency, the end of the input, or\n"
    "when every FREQUENCY is answered;\n"
    "1 after a run-time error report, a failed start-up check, an I/O error or a\n"
    "refused line of table input; 2 for an unknown argument, a refused\n"
    "frequency argument or --feet without --table; 128+n after signal n (129\n"
    "when the terminal hangs up, 141 when the output is a closed pipe).\n";

constexpr std::string_view kCopyrightHolder = "The bobtale developers";
constexpr std::string_view kLicenceLines =
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

}  // namespace

std::string help_text() {
  return "Usage: " + std::string(kProgramName) + std::string(kUsage) + "\n" +
         std::string(kHelpBody);
}

std::string version_text() {
  return std::string(kProgramName) + " " + std::string(kVersion) + "\n" + "Copyright (C) " +
         std::string(kCopyrightYear) + " " + std::string(kCopyrightHolder) + "\n" +
         std::string(kLicenceLines);
}

std::string feet_without_table_text() {
  const std::string name(kProgramName);
  return name + ": --feet goes with --table (the pages are in metres)\n" + "Try '" + name +
         " --help' for more information.\n";
}

std::string unknown_argument_text(std::string_view argument) {
  const std::string name(kProgramName);
  return name + ": unknown argument '" + shown_input(argument) + "'\n" + "Try '" + name +
         " --help' for more information.\n";
}

}  // namespace runtime
