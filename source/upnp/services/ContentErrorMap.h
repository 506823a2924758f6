#pragma once
// The library's result codes turned into the ContentDirectory errors a control point
// understands. Each operation maps only the codes it can meet; every other result,
// success included, passes unchanged.
#include "platform/com/HResult.h"

enum class ContentOperation { Browse, Search, DestroyObject, UpdateObject };

HRESULT MapContentError(ContentOperation operation, HRESULT hr);
