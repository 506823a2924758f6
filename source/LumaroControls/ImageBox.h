#pragma once
// The two picture controls without input or an interface of their own (scripts see them
// as ILumaroControl): the picture box ("imagerect"), a front picture with four sides
// projected in 3D to a depth, and the image text ("imagetext"), its text drawn as a
// rotated, shifted and masked picture.
#include "LumaroControls/SkinControl.h"
#include "platform/d3dmath/D3DX9Math.h"

struct ImageRectValues {
    SkinHandle image;
    SkinHandle imageTop;
    SkinHandle imageBottom;
    SkinHandle imageLeft;
    SkinHandle imageRight;
    LONG depth = 0;
};

class ImageRect final
        : public SkinControl<ImageRect, ControlElementObject<ILumaroControl, LumaroControlDispatch>, ImageRectValues> {
public:
    static constexpr wchar_t kTypeName[] = L"imagerect";

    ImageRect();

    // The sides, in the order they are drawn.
    enum class Side { Top, Bottom, Left, Right };
    // The world matrix (row vectors) that turns a picture drawn over the rectangle into
    // that side of a box of the depth behind it.
    static D3DXMATRIX SideTransform(Side side, const ControlRect& rect, LONG depth);

    // Draws each side that has a picture, then the front, on the one layer.
    HRESULT Draw() override;
};

struct ImageTextValues {
    SkinHandle imageMask;
    SkinHandle font;
    LONG angle = 0;
    LONG shift[2] = {};
    float shiftXCoefficient = 0.0f;
    float shiftYCoefficient = 0.0f;
    SkinText text;
};

class ImageText final
        : public SkinControl<ImageText, ControlElementObject<ILumaroControl, LumaroControlDispatch>, ImageTextValues> {
public:
    static constexpr wchar_t kTypeName[] = L"imagetext";

    ImageText();

    // The picture object goes before the site: it belongs to the site's engine.
    HRESULT Detach() override;
    HRESULT ReleaseResources() override;
    // Has the host's picture object render the text turned, shifted and masked in the
    // rectangle, and draws it.
    HRESULT Draw() override;

private:
    ComPtr<IOsdPictureObject> picture_;
};
