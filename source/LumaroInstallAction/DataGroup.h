#pragma once
// The install action's part in the data group (common/DataGroup.h): making it.
#include "common/DataGroup.h"

// Creates the group as a system group ("groupadd --system") when it is missing;
// false when it is still missing afterwards.
bool EnsureDataGroup();
