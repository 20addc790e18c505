// The texts of the answers to the command line: the help, the version and
// the lines of a refused command line.
#pragma once

#include <string>
#include <string_view>

namespace runtime {

// The usage printed by --help on standard output.
std::string help_text();
// The lines printed by --version: "bobtale <version>", the copyright and the
// licence.
std::string version_text();
// The two lines printed on standard error for an unknown argument.
std::string unknown_argument_text(std::string_view argument);
// The two lines printed on standard error for --feet without --table.
std::string feet_without_table_text();

}  // namespace runtime
