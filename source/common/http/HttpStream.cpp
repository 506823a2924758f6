/*
 * Hands a received body to the memory stream base as a shared constant buffer, moved from the
 * parameter, not copied.
 */
#include "common/http/HttpStream.h"

HttpStream::HttpStream(std::vector<BYTE> body, Answer answer)
        : MemoryStream(std::make_shared<const std::vector<BYTE>>(std::move(body)), {}),
          answer_(std::move(answer))
{}

HRESULT HttpStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*)
{
    return E_NOTIMPL;
}

HRESULT HttpStream::Clone(IStream**)
{
    return E_NOTIMPL;
}
