#pragma once
// Enters the DVD filters in the class table: the DVD Navigator (also in the
// installed-filter table, never picked by rendering), its saved-place class (which
// OleLoadFromStream makes) and the subpicture mixer (rendering adds it for the
// navigator's subpicture pin). Once per process; later calls answer the first result.
#include "platform/com/HResult.h"

HRESULT RegisterDvdFilters();
