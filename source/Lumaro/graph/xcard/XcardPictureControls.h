#pragma once
// The control faces of the Xcard picture filters, with their identifiers: the picture
// encoder's repeat flag (set by the picture source just before the same sample
// arrives), the transcoder's flip toggle, and what paints the TV picture.
#include "platform/com/Unknown.h"
#include "platform/dshow/core/Types.h"

struct IPictureRepeat : IUnknown {
    static constexpr GUID Iid = MakeGuid("BB26C899-F6AD-480C-BEAB-07E0CEB62CB2");
    // With TRUE the next sample re-sends the previous encoded frame. S_OK.
    virtual HRESULT SetRepeat(BOOL repeat) = 0;
};

struct ITranscoderFlip : IUnknown {
    static constexpr GUID Iid = MakeGuid("CF9230A6-C317-4A83-8509-96E171803C0B");
    // With TRUE pictures are coded the other way up from their rows' order. S_OK.
    virtual HRESULT SetFlip(BOOL flip) = 0;
};

// The playback engine's painter of the TV picture: paints the current picture into a
// 32-bit buffer of width x height pixels (rows bottom-up). It is called under the
// picture source pin's lock and never calls back into the picture source.
class PicturePainter {
public:
    virtual void Paint(BYTE* buffer, LONG width, LONG height) = 0;

protected:
    ~PicturePainter() = default;
};
