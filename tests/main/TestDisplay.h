#pragma once

#include <string>

namespace testsupport {

// Under ctest, points DISPLAY at the private Xvfb that the run's display fixture
// started (tests/main/test-display.sh), whatever DISPLAY said before, so that tests
// never draw on a developer's own display. The fixture's folder comes in
// QV_TEST_DISPLAY_DIR; its record is named after the ctest process above this one.
// Run by hand (no QV_TEST_DISPLAY_DIR), the program keeps the DISPLAY it was given.
// Returns false, with DISPLAY unset and the reason in `error`, when ctest's display
// cannot be found.
bool useTestDisplay(std::string* error);

}  // namespace testsupport
