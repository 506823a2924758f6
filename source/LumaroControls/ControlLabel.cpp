#include "LumaroControls/ControlLabel.h"

void ControlLabel::Release()
{
    text_.Reset();
    offset_ = 0;
}

void ControlLabel::Slide(bool on, LONG startMilliseconds, LONG stopMilliseconds, LONG step)
{
    sliding_ = on && step > 0;
    start_ = startMilliseconds;
    stop_ = stopMilliseconds;
    step_ = step;
    ApplySliding();
}

void ControlLabel::ApplySliding()
{
    offset_ = 0;
    if (text_)
        text_->SetSliding(sliding_ ? TRUE : FALSE, start_, stop_, step_);
}

bool ControlLabel::Tick(DWORD elapsedMilliseconds)
{
    if (!text_)
        return false;
    BOOL wrapped = FALSE;
    BOOL changed = FALSE;
    float offset = 0;
    if (FAILED(text_->Tick(elapsedMilliseconds, &wrapped, &offset, &changed)))
        return false;
    offset_ = offset;
    return changed != FALSE;
}

void ControlLabel::Draw(DrawPass& pass, const wchar_t* text, const SkinHandle& font, const SkinHandle& leavingFont,
                        const ControlRect& at, const SkinMargin& margin, IEffectStack* layer)
{
    if (!text || !*text || !font.handle)
        return;
    if (!text_) {
        text_ = pass.NewText();
        if (!text_)
            return;
        ApplySliding();
    }
    const std::wstring label = pass.LookUp(text);
    TextObjectLayout layout;
    layout.text = label.c_str();
    layout.font = font.handle;
    layout.secondFont = leavingFont.handle ? leavingFont.handle : font.handle;
    layout.boxWidth = at.width;
    layout.boxHeight = at.height;
    layout.left = margin.left;
    layout.right = margin.right;
    layout.top = margin.top;
    layout.bottom = margin.bottom;
    layout.insetMask = margin.relativeSides;
    layout.offsetX = offset_;
    TextObjectSize size;
    if (SUCCEEDED(text_->SetText(&layout, &size)))
        text_->Draw(at.x, at.y, layer);
}
