/*
 * Draws two display-only controls: a box whose sides are flat pictures stood up by matrices, and a
 * text that the host turns into a picture. Both Draw methods fail without a site, answer S_OK when
 * the pass cannot draw, and put their output on layer 0. The box computes its matrices at each
 * draw and keeps nothing between draws; the text control keeps one host picture object, made when
 * first needed and dropped on release or detach.
 */
#include "LumaroControls/ImageBox.h"

#include <numbers>
#include <utility>

namespace {

const PropertyTable kImageRectRecords[] = {
    {L"image", ptImage, SKIN_FIELD(ImageRectValues, image)},
    {L"image-top", ptImage, SKIN_FIELD(ImageRectValues, imageTop)},
    {L"image-bottom", ptImage, SKIN_FIELD(ImageRectValues, imageBottom)},
    {L"image-left", ptImage, SKIN_FIELD(ImageRectValues, imageLeft)},
    {L"image-right", ptImage, SKIN_FIELD(ImageRectValues, imageRight)},
    {L"depth", ptInteger, SKIN_FIELD(ImageRectValues, depth)},
};

const ChildPropertyTable kImageRectTables[] = {
    {nullptr, kImageRectRecords, SKIN_RECORD_COUNT(kImageRectRecords), 0},
};

const PropertyTable kImageTextRecords[] = {
    {L"image-mask", ptImage, SKIN_FIELD(ImageTextValues, imageMask)},
    {L"font", ptFont, SKIN_FIELD(ImageTextValues, font)},
    {L"angle", ptInteger, SKIN_FIELD(ImageTextValues, angle)},
    {L"shift", ptPosition, SKIN_FIELD(ImageTextValues, shift)},
    {L"shiftxcoeff", ptFloat, SKIN_FIELD(ImageTextValues, shiftXCoefficient)},
    {L"shiftycoeff", ptFloat, SKIN_FIELD(ImageTextValues, shiftYCoefficient)},
    {nullptr, ptString, SKIN_FIELD(ImageTextValues, text)},
};

const ChildPropertyTable kImageTextTables[] = {
    {nullptr, kImageTextRecords, SKIN_RECORD_COUNT(kImageTextRecords), 0},
};

} // namespace

ImageRect::ImageRect() : SkinControl(kImageRectTables, SKIN_RECORD_COUNT(kImageRectTables), 1)
{}

D3DXMATRIX ImageRect::SideTransform(Side side, const ControlRect& rect, LONG depth)
{
    const auto x = static_cast<float>(rect.x), y = static_cast<float>(rect.y);
    const auto w = static_cast<float>(rect.width), h = static_cast<float>(rect.height);
    const auto d = static_cast<float>(depth);
    // Each side is laid flat over the rectangle, squeezed to the depth along the edge it
    // turns about, turned out of the picture plane and put back on its edge.
    D3DXMATRIX result, step;
    // Brings the rectangle's corner to the origin, because the scaling and the turns below work
    // about the origin.
    D3DXMatrixTranslation(&result, -x, -y, 0);
    const bool horizontal = side == Side::Top || side == Side::Bottom;
    // The edge that will run into the depth is scaled to it: a height of 80 with a depth of 40
    // gives 40 / 80 = 0.5. Width and height are divisors, so the caller must pass neither as 0;
    // Draw checks this.
    if (horizontal)
        D3DXMatrixScaling(&step, 1, d / h, 1);
    else
        D3DXMatrixScaling(&step, d / w, 1, 1);
    // Row vectors take the matrices from left to right, so each step is multiplied on the right to
    // act after the earlier ones.
    D3DXMatrixMultiply(&result, &result, &step);
    constexpr float kQuarter = std::numbers::pi_v<float> / 2;
    const bool far = side == Side::Top || side == Side::Left;
    const float angle = far ? 3 * kQuarter : kQuarter;
    if (horizontal)
        D3DXMatrixRotationX(&step, angle);
    else
        D3DXMatrixRotationY(&step, angle);
    D3DXMatrixMultiply(&result, &result, &step);
    // For Top with a depth of 40, the turn takes y from 0 to 40 into z from 0 to -40, and this
    // shift makes it 40 to 0.
    if (far) {
        D3DXMatrixTranslation(&step, 0, 0, d);
        D3DXMatrixMultiply(&result, &result, &step);
    }
    switch (side) {
    case Side::Top:
    case Side::Left:
        D3DXMatrixTranslation(&step, x, y, 0);
        break;
    case Side::Bottom:
        D3DXMatrixTranslation(&step, x, y - h, 0);
        break;
    case Side::Right:
        D3DXMatrixTranslation(&step, x + w, y, 0);
        break;
    }
    D3DXMatrixMultiply(&result, &result, &step);
    return result;
}

HRESULT ImageRect::Draw()
{
    if (!site_)
        return E_FAIL;
    DrawPass pass(site_.Get());
    if (!pass.CanDraw())
        return S_OK;
    if (pass.EffectsEnabled())
        layers_.Reset();
    const ControlRect& rect = pass.Rect();
    // Without depth, or without area, the sides are squeezed to nothing.
    if (values_.depth != 0 && rect.width > 0 && rect.height > 0) {
        const std::pair<Side, const SkinHandle*> sides[] = {{Side::Top, &values_.imageTop},
                                                            {Side::Bottom, &values_.imageBottom},
                                                            {Side::Left, &values_.imageLeft},
                                                            {Side::Right, &values_.imageRight}};
        // Only sides with a picture cost a matrix; it lives for one turn of the loop, so its
        // pointer holds just for the call.
        for (const auto& [side, image] : sides) {
            if (!image->handle)
                continue;
            const D3DXMATRIX transform = SideTransform(side, rect, values_.depth);
            pass.ImageTransformed(*image, rect, &transform.m[0][0], layers_[0]);
        }
    }
    // The front is drawn after the sides, so it comes out over them. The box has no looks, so one
    // picture serves as both the look now and the look before.
    pass.Image(values_.image, values_.image, rect, layers_[0]);
    return S_OK;
}

ImageText::ImageText() : SkinControl(kImageTextTables, SKIN_RECORD_COUNT(kImageTextTables), 1)
{}

HRESULT ImageText::Detach()
{
    picture_.Reset();
    return SkinControl::Detach();
}

HRESULT ImageText::ReleaseResources()
{
    picture_.Reset();
    return S_OK;
}

HRESULT ImageText::Draw()
{
    if (!site_)
        return E_FAIL;
    DrawPass pass(site_.Get());
    if (!pass.CanDraw())
        return S_OK;
    if (pass.EffectsEnabled())
        layers_.Reset();
    // If no object can be made, this draw shows nothing and the next one tries again.
    if (!picture_)
        picture_ = pass.NewPicture();
    if (!picture_)
        return S_OK;
    const ControlRect& rect = pass.Rect();
    PictureTextRequest request;
    request.text = values_.text.Get() ? values_.text.Get() : L"";
    request.font = values_.font.handle;
    request.mask = values_.imageMask.handle;
    request.width = rect.width;
    request.height = rect.height;
    request.angle = values_.angle;
    // The shift is a share of the rectangle plus a fixed part: width 200, coefficient 0.25 and
    // shift 10 give 60. The cast drops a fraction toward zero.
    request.shiftX = static_cast<LONG>(static_cast<float>(rect.width) * values_.shiftXCoefficient
                                       + static_cast<float>(values_.shift[0]));
    request.shiftY = static_cast<LONG>(static_cast<float>(rect.height) * values_.shiftYCoefficient
                                       + static_cast<float>(values_.shift[1]));
    picture_->RequestText(&request);
    picture_->Draw(rect.x, rect.y, layers_[0]);
    return S_OK;
}
