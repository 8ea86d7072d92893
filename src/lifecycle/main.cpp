/*
 * Runs start-up last, since help, version and refused options exit before it.
 */
#include "lifecycle/allocation_failure.h"
#include "lifecycle/command_line.h"
#include "lifecycle/start_up.h"

int main(int argc, char** argv) {
  fdbutil::ReportAllocationFailures();
  fdbutil::TakeCommandLine(argc, argv);
  fdbutil::StartUp();
}
