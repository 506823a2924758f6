#include "LumaroControls/Progress.h"

namespace {

using V = ProgressValues;

const PropertyTable kProgressRecords[] = {
    {L"image-back", ptImage, SKIN_FIELD(V, imageBack)},
    {L"image-progress", ptImage, SKIN_FIELD(V, imageProgress)},
    {L"move-effect", ptEffect, SKIN_FIELD(V, moveEffect)},
};

const ChildPropertyTable kProgressTables[] = {
    {nullptr, kProgressRecords, SKIN_RECORD_COUNT(kProgressRecords), 0},
};

} // namespace

Progress::Progress() : SkinControl(kProgressTables, SKIN_RECORD_COUNT(kProgressTables))
{}

HRESULT Progress::Draw()
{
    return site_ ? S_OK : E_FAIL;
}

HRESULT Progress::GetCurrent(float* current)
{
    if (!current)
        return E_POINTER;
    *current = current_;
    return S_OK;
}

HRESULT Progress::SetCurrent(float current, VARIANT_BOOL jump)
{
    current_ = current;
    if (jump) {
        values_.moveEffect.Stop();
        displayed_ = animationStart_ = current;
    } else {
        values_.moveEffect.Start();
        animationStart_ = displayed_;
    }
    return S_OK;
}
