#pragma once
// The host's own attribute tables: theme fonts, sounds and image definitions, the base
// attributes and the effects and sounds of every control's site, and layout groups.
#include "idl/SkinAttributes.h"

// "imagedef": the element itself, then its repeated "frame" children (loaded into frames
// by the theme's reader).
extern const ChildPropertyTable kImageDefinitionTables[2];
extern const ChildPropertyTable kThemeFontTable;
extern const ChildPropertyTable kThemeSoundTable;
extern const ChildPropertyTable kControlBaseTable;
extern const ChildPropertyTable kControlEffectsTable;
extern const ChildPropertyTable kLayoutGroupTable;
