// The command-line converter's commands, callable from tests with their own
// output streams.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace zmx::cli {

// Runs zmxconv with args (without the program name); returns the exit code:
// 0 every input done fully, 1 nothing done (no model written, a lookup that
// found nothing), 2 usage error, 3 some models written and some inputs,
// designs or models refused.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Runs zmxconv as the program does, its report written to out, which is
// closed at the end. A failed write or close of out is told on err and
// exits 1, as GNU tools do: a report that did not arrive is no success.
int RunToFile(const std::vector<std::string>& args, std::FILE* out, std::ostream& err);

// Separates the slash options from the other arguments.
void SplitSlashOptions(const std::vector<std::string>& in, std::vector<std::string>& options,
                       std::vector<std::string>& rest);

}  // namespace zmx::cli
