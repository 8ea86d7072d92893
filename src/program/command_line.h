#pragma once
// The command line, acted on before anything else happens.

namespace fdbutil {

// The exit status of a command line that cannot be carried out: an unknown argument, or a
// folder that cannot be entered. No failure code has this number.
inline constexpr int kUsageStatus = 2;

// Acts on the command line before anything else happens: --help and --version print and end
// the program, a wrong argument ends it with one line on standard error, -C changes the
// folder. Returns whether --backup asks for a backup before the first pass. Without
// arguments it does nothing.
[[nodiscard]] bool TakeCommandLine(int argc, char** argv);

}  // namespace fdbutil
