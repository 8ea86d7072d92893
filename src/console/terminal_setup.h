#pragma once
// What the environment says about the user's terminal: the escape wait, character set, TERM.
// Each system's folder reads it in its own way, console/linux/ and console/windows/; the build
// compiles the target system's.

#include <chrono>

#include "console/character_set.h"

namespace fdbutil {

// Long enough for the rest of a key sequence to follow its Esc over a slow or lossy link (a
// lost packet comes again after 200 ms or more); a lone Esc costs no more than this pause.
inline constexpr std::chrono::milliseconds kDefaultEscapeWait{1000};
// The longest escape wait that ESCDELAY can ask for: a lone Esc must still count as a key.
inline constexpr std::chrono::milliseconds kLongestEscapeWait{10000};

// What the environment says about the user's terminal, read once at start.
struct TerminalSetup {
  // How long the input must stay quiet before a lone Esc counts as the Esc key.
  std::chrono::milliseconds escapeWait = kDefaultEscapeWait;
  CharacterSet characters;
  // False for a terminal without cursor addressing or colours (TERM=dumb).
  bool controlSequences = true;
};

// Reads the environment: ESCDELAY, the locale's character set, and TERM. The Windows console
// takes the defaults whatever they say: UTF-8 glyphs and a painted screen.
TerminalSetup DetectTerminalSetup();

}  // namespace fdbutil
