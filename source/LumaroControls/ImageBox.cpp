#include "LumaroControls/ImageBox.h"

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

HRESULT ImageRect::Draw()
{
    if (!site_)
        return E_FAIL;
    DrawPass pass(site_.Get());
    if (!pass.CanDraw())
        return S_OK;
    if (pass.EffectsEnabled())
        layers_.Reset();
    pass.Image(values_.image, values_.image, pass.Rect(), layers_[0]);
    return S_OK;
}

ImageText::ImageText() : SkinControl(kImageTextTables, SKIN_RECORD_COUNT(kImageTextTables), 1)
{}

HRESULT ImageText::Draw()
{
    return site_ ? S_OK : E_FAIL;
}
