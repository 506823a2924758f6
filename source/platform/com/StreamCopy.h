#pragma once
// IStream::CopyTo for the stock streams: reads from source and writes to target in chunks.
#include "platform/com/Stream.h"

HRESULT CopyStreamRange(ISequentialStream* source, ISequentialStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read,
                        ULARGE_INTEGER* written);
