#pragma once
// The picture ("image"): one picture or a slide show of several, framed by a background
// and a mat per state; the pictures come from the element text (one per line, each with
// a fallback), from "src", or from a script in "scriptlang" evaluated again when the
// page raises the "update-event". With "hasfocus" or an "accepttype" it takes the focus
// (CTRLN_ImageSetFocus); with bit 8 of "accepttype" it takes a picture from the
// clipboard (CTRLN_ImageDropped). The pictures themselves are loaded, placed in the mat
// and drawn by the host's picture objects, one for each picture and one for its fallback.
#include "LumaroControls/ImageList.h"
#include "LumaroControls/SkinControl.h"
#include "LumaroControls/Transition.h"
#include "idl/UpdateListener.h"

struct ImageValues {
    SkinHandle imageBack;
    SkinHandle imageBackFocus;
    SkinHandle imageBackPressed;
    SkinHandle imageMat;
    SkinHandle imageMatFocus;
    SkinHandle imageMatPressed;
    SkinHandle imageMatMask;
    SkinMargin marginMat{};
    BYTE hasFocus = 0;
    SkinMargin margin{};
    LONG perspectiveLeft[2] = {};
    LONG perspectiveRight[2] = {};
    SkinText src;
    SkinText srcDefault;
    BYTE thumbnail = 0;
    BYTE keepAspect = 1;
    BYTE alwaysUseMat = 0;
    LONG interval = 0;
    SkinText updateEvent;
    LONG acceptType = 0;
    SkinText scriptLanguage;
    SkinEffect imageSwitchEffect;
    SkinEffect focusInEffect;
    SkinEffect focusOutEffect;
    SkinEffect pressedEffect;
    SkinText text;
};

// One picture of the list with the host objects that load it and its fallback (made at
// the first draw that shows the list).
struct ImagePicture {
    ImageEntry names;
    ComPtr<IOsdPictureObject> picture;
    ComPtr<IOsdPictureObject> fallbackPicture;
};

class Image final : public SkinControl<Image, ControlInputObject<ILumaroImage, LumaroImageDispatch, IUpdateListener>,
                                       ImageValues> {
public:
    static constexpr wchar_t kTypeName[] = L"image";

    Image();

    // IControlElement
    HRESULT Attach() override;
    // The picture objects go before the site: they belong to the site's engine.
    HRESULT Detach() override;
    HRESULT ReleaseResources() override;
    HRESULT ResetState() override;
    // Takes up the image text (evaluating its script when it changed) and its list, then
    // draws the background of the state and the current picture in its mat (its fallback
    // while the picture cannot be shown), switching from the picture shown before.
    HRESULT Draw() override;
    HRESULT OnTimeElapsed(DWORD elapsedMilliseconds, BOOL* refresh) override;

    // IControlInput
    HRESULT GetInputRect(LONG* x, LONG* y, LONG* width, LONG* height) override;
    HRESULT Activate(LONG direction, LONG x, LONG y) override;
    HRESULT GetCenter(LONG* x, LONG* y) override;
    HRESULT Deactivate() override;
    HRESULT Move(MoveDir direction) override;
    HRESULT OnCommand(LONG vmsg) override;
    HRESULT OnKey(LONG key) override;
    HRESULT Select(LONG fromPointer, LONG more, LONG play) override;
    HRESULT PointerMoveOverlay(LONG x, LONG y) override;
    HRESULT PointerMove(LONG x, LONG y) override;
    HRESULT PointerDown(LONG x, LONG y) override;
    HRESULT PointerUp(LONG x, LONG y) override;
    HRESULT OnInput(LONG wheelDelta) override;
    HRESULT DragOver(LONG x, LONG y, DWORD* types, IControlInput** target) override;
    HRESULT Drop(DWORD* types, IControlInput** target) override;

    // IUpdateListener: the page raised the "update-event": evaluate the script again.
    HRESULT OnUpdate() override;

    // ILumaroImage
    HRESULT SetImage(BSTR image) override;
    HRESULT SetImageNoTransition(BSTR image) override;
    HRESULT GetCurrentImageIndex(LONG* index) override;
    HRESULT SetAcceptType(ULONG types) override;
    HRESULT InvalidateCache() override;

    std::vector<ImageEntry> Pictures() const;
    const std::wstring& ImageText() const { return imageText_; }
    LONG PreviousIndex() const { return previous_; }
    bool IsFocused() const { return focused_; }

private:
    bool TakesFocus() const { return values_.hasFocus || values_.acceptType != 0; }
    // The kinds of pasted and dropped data the skin accepts ("accepttype", drop flags).
    DWORD AcceptedTypes() const { return static_cast<DWORD>(values_.acceptType); }
    void SetSource(BSTR image, bool noTransition);
    // The script's result, or the source text itself without a script language.
    void TakeImageText();
    void ParseList();
    // The names the picture switches from: while the switch effect runs the picture
    // shown before, else the current one.
    const ImageEntry& SwitchedFrom() const;
    // The entry's picture (else its fallback) in the mat of the look now, blended from
    // the mat of the look left.
    void DrawPicture(DrawPass& pass, ImagePicture& entry, const SkinHandle& mat, const SkinHandle& matBefore);
    void TakeFocus();
    void StartTransition(SkinEffect& effect, TransitionKind kind);
    void StopStateEffects();
    void Paste();

    std::wstring source_;
    std::wstring imageText_;
    bool taken_ = false;
    bool parsed_ = false;
    bool noTransition_ = false;
    std::vector<ImagePicture> pictures_;
    LONG current_ = 0;
    LONG previous_ = 0;
    DWORD slideTime_ = 0;
    ImageEntry previousPicture_;
    bool focused_ = false;
    bool pointerDown_ = false;
    bool pressedPending_ = false;
    Transition transition_;
};
