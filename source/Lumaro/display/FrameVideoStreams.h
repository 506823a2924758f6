#pragma once
// The frame's VMR-9 streams as the player names them. The frame's interface carries a
// 32-bit number while the render loop's handle is the stream's address, which does not
// fit in one: each attached filter gets the next free number (never 0), and a number
// the table does not hold answers VFW_E_NOT_FOUND without reaching the render loop.
#include "Lumaro/display/DisplayInterfaces.h"

#include <map>
#include <mutex>

class FrameVideoStreams {
public:
    HRESULT Add(IRenderLoop* loop, IBaseFilter* filter, DWORD* number);
    // The number is forgotten once the render loop let the stream go.
    HRESULT Remove(IRenderLoop* loop, DWORD number);
    // The render loop's handle of a number.
    HRESULT Find(DWORD number, StreamHandle* handle);

private:
    std::mutex lock_;
    std::map<DWORD, StreamHandle> streams_;
    DWORD last_ = 0;
};
