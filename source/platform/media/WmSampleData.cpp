/*
 * Hands out pointers into one buffer whose size is set at construction, and keeps the used length
 * apart from it. SetLength changes only that length, up to the buffer's size, so pointers given
 * out earlier stay valid.
 */
#include "platform/media/WmSampleData.h"

HRESULT WmSampleData::GetLength(DWORD* length)
{
    if (!length)
        return E_POINTER;
    *length = length_;
    return S_OK;
}

HRESULT WmSampleData::SetLength(DWORD length)
{
    if (length > memory_.size())
        return E_INVALIDARG;
    length_ = length;
    return S_OK;
}

HRESULT WmSampleData::GetMaxLength(DWORD* length)
{
    if (!length)
        return E_POINTER;
    *length = static_cast<DWORD>(memory_.size());
    return S_OK;
}

HRESULT WmSampleData::GetBuffer(BYTE** buffer)
{
    if (!buffer)
        return E_POINTER;
    *buffer = memory_.data();
    return S_OK;
}

HRESULT WmSampleData::GetBufferAndLength(BYTE** buffer, DWORD* length)
{
    if (!buffer || !length)
        return E_POINTER;
    *buffer = memory_.data();
    *length = length_;
    return S_OK;
}
