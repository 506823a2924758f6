#pragma once
// The engine's painter of the Xcard picture source: the TV picture the frame keeps for
// the Xcard output, drawn at the picture source's size.
#include "Lumaro/graph/xcard/XcardPictureControls.h"

struct IFullScreenFrame;

class XcardFramePainter final : public PicturePainter {
public:
    explicit XcardFramePainter(IFullScreenFrame& frame) : frame_(frame) {}

    // Both pictures are 32-bit and bottom-up: the frame's picture is copied, its rows
    // and columns picked by nearest neighbour where the sizes differ. Black when the
    // frame has no picture.
    void Paint(BYTE* buffer, LONG width, LONG height) override;

private:
    IFullScreenFrame& frame_;
};
