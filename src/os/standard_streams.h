#pragma once
// The standard streams that the program was started without, opened on /dev/null.

namespace fdbutil {

// Opens every standard stream that the program was started without on /dev/null, so that a
// closed standard input reads as one that has ended and a closed standard output takes the
// texts. This must come before anything else opens a file or a pipe: the lowest free handle
// would become standard input or output, and the program would read its own output as keys.
// A stream that cannot be opened so stops the program with "Path/File access error".
void OpenClosedStandardStreams();

}  // namespace fdbutil
