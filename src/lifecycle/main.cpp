#include "lifecycle/command_line.h"
#include "lifecycle/start_up.h"

int main(int argc, char** argv) {
  fdbutil::TakeCommandLine(argc, argv);
  fdbutil::StartUp();
}
