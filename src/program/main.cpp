/*
 * Sets up the allocation report first, so that it covers the argument reading too.
 */
#include "program/allocation_failure.h"
#include "program/command_line.h"
#include "program/run.h"

int main(int argc, char** argv) {
  fdbutil::ReportAllocationFailures();
  fdbutil::StartUp(fdbutil::TakeCommandLine(argc, argv));
}
