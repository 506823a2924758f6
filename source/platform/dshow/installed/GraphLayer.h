#pragma once
// The whole graph layer at once: the graph manager, the system clock, the device
// enumerator and the filter mapper, then the installed filters of this room in the class
// table and the installed-filter table. Nothing of the layer is registered before a
// program calls it; later calls answer the first call's result.
#include "platform/com/HResult.h"

HRESULT RegisterGraphLayer();
