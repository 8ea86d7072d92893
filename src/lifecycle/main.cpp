#include "lifecycle/start_up.h"

int main() {
  fdbutil::StartUp();
}
