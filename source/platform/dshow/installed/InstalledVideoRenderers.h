#pragma once
// Enters the video renderers in the class table and the installed-filter table, with
// their merits and pin types: the Video Renderer (preferred, RGB32 and the Overlay
// Mixer's link), the Overlay Mixer (unlikely, RGB32 in, the link out) and the VMR-9
// (do not use: the graph adds it by its class, never by intelligent connection). Once
// per process; later calls answer the first call's result.
#include "platform/com/HResult.h"

HRESULT RegisterInstalledVideoRenderers();
