#pragma once
// The progress screen's frame and bar in the screen model, for the tests of what paints it.

#include <gtest/gtest.h>

#include <optional>

#include "console/screen.h"

namespace fdbutil {

// The title, the frame's top-left corner and the start of the bar, white and yellow on blue.
inline void DrawProgress(Screen& screen) {
  ASSERT_TRUE(screen.SetColours(15, 1));
  screen.ClearScreen();
  ASSERT_TRUE(screen.MoveCursor(9, 30));
  screen.PrintText("Fixing File Database", true);
  ASSERT_TRUE(screen.MoveCursor(12, 1));
  screen.PrintText("\xc9\xcf\xcd\xcd\xbb", false);
  ASSERT_TRUE(screen.SetColours(14, std::nullopt));
  ASSERT_TRUE(screen.MoveCursor(13, 2));
  screen.PrintText("\xb2\xb2\xb0\xb0", false);
}

}  // namespace fdbutil
