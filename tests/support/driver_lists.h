// Frees BootManagerDriver's option, hotkey and essential-variable lists, as
// the reset at the end of a boot would, so that a leak check sees only what
// the code under test itself left behind.
#pragma once

namespace test_support {

void ReleaseDriverLists();

}  // namespace test_support
