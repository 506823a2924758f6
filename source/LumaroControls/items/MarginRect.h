#pragma once
// The rectangle inside a skin margin: each side measured from its own edge, or from the
// opposite edge when the margin's relative bit for that side is set.
#include "LumaroControls/ControlNotify.h"
#include "idl/SkinAttributes.h"

ControlRect InsideMargin(const ControlRect& outer, const SkinMargin& margin);
