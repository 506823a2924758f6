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
    request.shiftX = static_cast<LONG>(static_cast<float>(rect.width) * values_.shiftXCoefficient
                                       + static_cast<float>(values_.shift[0]));
    request.shiftY = static_cast<LONG>(static_cast<float>(rect.height) * values_.shiftYCoefficient
                                       + static_cast<float>(values_.shift[1]));
    picture_->RequestText(&request);
    picture_->Draw(rect.x, rect.y, layers_[0]);
    return S_OK;
}
