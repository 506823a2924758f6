#pragma once
// The reader's own sample buffer, for outputs whose samples the caller does not
// allocate: INSSBuffer over memory of a fixed maximum length.
#include "platform/media/WmReaderInterfaces.h"

#include <vector>

class WmSampleData : public ComObject<INSSBuffer> {
public:
    explicit WmSampleData(DWORD maxLength) : memory_(maxLength), length_(maxLength) {}

    HRESULT GetLength(DWORD* length) override;
    HRESULT SetLength(DWORD length) override;
    HRESULT GetMaxLength(DWORD* length) override;
    HRESULT GetBuffer(BYTE** buffer) override;
    HRESULT GetBufferAndLength(BYTE** buffer, DWORD* length) override;

private:
    std::vector<BYTE> memory_;
    DWORD length_;
};
