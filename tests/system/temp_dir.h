#pragma once
// Moved to tests/support; suites outside the host's own folders still find
// it here through their include path.
#include "../support/temp_dir.h"
