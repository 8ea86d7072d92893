#include "program/system_help.h"

namespace fdbutil {

// The program itself looks the names up in any case, as the folder may hold several.
constexpr SystemHelp kSystemHelp{
    .restoreCommand = "cp allfiles.dat.bak allfiles.dat",
    .nameLookup =
        "A name spelt in lower case wins; several other spellings and none in lower case\n"
        "stop the pass with 75 before any of them is opened. The backup is named after\n"
        "the database as found: ALLFILES.DAT.bak, ALLFILES.DAT.bak.~1~, ...\n",
    .batchExample = "printf '1x2' | fdbutil > log",
    .manual = "fdbutil(1)",
    .lineEnd = "\n",
};

}  // namespace fdbutil
