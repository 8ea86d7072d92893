#include "program/system_help.h"

namespace fdbutil {

// The example is cmd's: echo sends the keys and then CR LF, which the key 2 leaves unread.
// The manual is the text file beside the program in its zip.
constexpr SystemHelp kSystemHelp{
    .restoreCommand = "copy allfiles.dat.bak allfiles.dat",
    .nameLookup =
        "The backup is named after the database as found: ALLFILES.DAT.bak,\n"
        "ALLFILES.DAT.bak.~1~, ...\n",
    .batchExample = "echo 1x2| fdbutil.exe > log.txt",
    .manual = "fdbutil.txt",
    .lineEnd = "\r\n",
};

}  // namespace fdbutil
