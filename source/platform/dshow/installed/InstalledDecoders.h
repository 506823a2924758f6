#pragma once
// Enters the FFmpeg decoders in the class table and the installed-filter table: the
// video decoder (normal merit, every compressed video subtype of CodecMediaTypes.h in,
// YV12 and RGB32 out) and the audio decoder (normal merit, every compressed audio
// subtype in, PCM out). Once per process; later calls answer the first call's result.
#include "platform/com/HResult.h"

HRESULT RegisterInstalledDecoders();
