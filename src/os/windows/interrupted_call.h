#pragma once
// A call of the main thread that waits is cut short once a termination has been noted
// (os/signals.h): the system then fails it with ERROR_OPERATION_ABORTED, a console write
// included. Like EINTR on POSIX, that is no failure of the call. Answered by the Windows
// table of errors (error_mapping.cpp).

namespace fdbutil {

bool InterruptedCall(int error);

}  // namespace fdbutil
