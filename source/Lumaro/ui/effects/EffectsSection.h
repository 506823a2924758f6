#pragma once
// The "effects" section of a style file: each child element defines the theme effect of
// its "id", made by the effect plug-ins by element name and namespace (an "effect"
// element without a namespace is a sequence of the theme's own effects), and loads its
// parameters from the element. An effect that cannot be made is logged and dropped; a
// failing parameter load ends the file. The Xcard display makes no effects at all.
#include "Lumaro/ui/plugins/ExtensionList.h"
#include "Lumaro/ui/skin/Theme.h"

HRESULT ParseEffectsSection(Theme& theme, IXMLDOMElement* section, LONG displayMode, const EffectExtensions& extensions,
                            IUnknown* host, ResourceResolver* resolverA, ResourceResolver* resolverB);
