#include "program/allocation_failure.h"
#include "program/command_line.h"
#include "program/start_up.h"

int main(int argc, char** argv) {
  fdbutil::ReportAllocationFailures();
  const bool backupBeforeFirstPass = fdbutil::TakeCommandLine(argc, argv);
  fdbutil::StartUp(backupBeforeFirstPass);
}
