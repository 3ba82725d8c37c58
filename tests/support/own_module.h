// The module of the test executable itself, for tests that hand a library its own
// module: the executable carries the library's own string table.
#pragma once

#include "winapi/windows.h"

namespace kavtest {

// NULL when the platform loader does not know the executable.
HINSTANCE ownModule();

} // namespace kavtest
