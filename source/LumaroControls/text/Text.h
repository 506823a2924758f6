#pragma once
// The skinned text ("text"): the page's, the skin's or a script's text, looked up as a
// language string or evaluated as a script, cut into runs by its markup and shown in one
// of four layouts: a single line of runs (links among them, a lone run sliding when it
// does not fit, a new text sliding in over the old one), one run at a time
// ("multistring"), wrapped paragraphs with separators and a scroll bar ("multiline"), or
// runs flowed into lines with links to move between ("multilinelink"). It measures and
// draws through the host's text objects into four layers: the main one, the focused and
// the previous link's backgrounds and the scroll bar's thumb.
#include "LumaroControls/SkinControl.h"
#include "LumaroControls/items/KeyRepeatAccelerator.h"
#include "LumaroControls/text/TextRun.h"
#include "idl/UpdateListener.h"

#include <string>
#include <vector>

struct IOsdDrawService;
struct IEffectStack;

struct TextValues {
    SkinHandle fonts[5];
    BYTE multiline = 0;
    BYTE multilineLink = 0;
    BYTE noScroll = 1;
    BYTE noBreak = 1;
    SkinHandle imageSeparator;
    SkinMargin marginScroll{};
    SkinHandle imageScrollBack;
    SkinHandle imageScrollNosel;
    SkinHandle imageScrollFocus;
    SkinHandle imageFocus;
    SkinHandle imagePressed;
    LONG scrollWidth = 0;
    BYTE path = 0;
    BYTE rightAlign = 0;
    BYTE multistring = 0;
    SkinText format;
    LONG slidingStart = 0;
    LONG slidingStop = 0;
    LONG slidingStep = 0;
    LONG sepHeight = 0;
    SkinText scriptLanguage;
    SkinText updateEvent;
    SkinEffect focusInEffect;
    SkinEffect focusOutEffect;
    SkinEffect pressedEffect;
    SkinEffect scrollEffect;
    SkinEffect scrollFocusInEffect;
    SkinEffect scrollFocusOutEffect;
    SkinHandle scrollSound;
    SkinHandle focusScrollSound;
    SkinText text;
};

enum class TextLayoutKind {
    SingleLine,
    Multistring,
    Multiline,
    MultilineLink,
};

class Text final
        : public SkinControl<Text, ControlInputObject<ILumaroText, LumaroTextDispatch, IUpdateListener>, TextValues> {
public:
    static constexpr wchar_t kTypeName[] = L"text";

    Text();

    // IControlElement
    HRESULT Attach() override;
    // Drops every run's text object; they are made again at the next measure.
    HRESULT ReleaseResources() override;
    HRESULT ResetState() override;
    HRESULT Draw() override;
    HRESULT OnTimeElapsed(DWORD elapsedMilliseconds, BOOL* refresh) override;
    // Multiline: the position stays inside the content after a resize.
    HRESULT OnLayoutChanged() override;
    // Expands and parses the text again at the next use.
    HRESULT OnLanguageChanged() override;

    // IControlInput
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

    // ILumaroText
    HRESULT SetText(BSTR text) override;
    HRESULT GetText(BSTR* text) override;
    HRESULT AddText(BSTR text) override;
    HRESULT ReplaceText(BSTR text, MoveDir direction) override;
    HRESULT GetFormat(BSTR* format) override;
    HRESULT ScrollToEnd() override;
    HRESULT GetSelectedText(BSTR* text) override;

    // What tests read.
    const std::vector<TextRun>& Runs() const { return runs_; }
    const std::wstring& ExpandedText() const { return expandedText_; }
    float ScrollPosition() const { return scrollPos_; }
    float ContentHeight() const { return contentHeight_; }
    float AverageLineHeight() const { return averageLineHeight_; }
    LONG FocusedLink() const { return focusedLink_; }
    bool IsFocused() const { return focused_; }
    bool IsBarFocused() const { return barFocused_; }
    int Overshoot() const { return overshoot_; }
    TextLayoutKind Layout() const;
    // The thumb's rectangle; all zero when no bar shows.
    ControlRect ThumbRect();

private:
    bool IsMultilineLayout() const;
    std::wstring LookupText(const std::wstring& text);
    void EvaluateText();
    // Expands and parses as far as the flags ask.
    void PrepareRuns();
    ComPtr<IOsdDrawService> DrawingContext();
    void MeasureRuns(IOsdDrawService* context);
    // Runs prepared and measured, the content's heights (and multilinelink lines) taken.
    void UpdateContent();
    LONG TextWidth();
    LONG ViewHeight() { return Rect().height; }
    bool ContentOverflows() { return contentHeight_ > static_cast<float>(ViewHeight()); }
    float MaxScroll() { return contentHeight_ - static_cast<float>(ViewHeight()); }
    float ClampedPosition(float position);
    // The position drawn now: the scroll animation's, or the half-step past the target
    // on a display without effects.
    float DrawnPosition(bool effectsEnabled);

    // Drawing.
    void DrawMultiline(IOsdDrawService* context, const ControlRect& rect, LONG width, bool effectsEnabled);
    void DrawMultilineLink(IOsdDrawService* context, const ControlRect& rect, LONG width, bool effectsEnabled);
    void DrawSingleLine(IOsdDrawService* context, const ControlRect& rect, LONG width, bool effectsEnabled);
    void DrawRunsOnRow(std::vector<TextRun>& runs, const ControlRect& rect, LONG width, float offsetX, float offsetY);
    void DrawLinkBackgrounds(IOsdDrawService* context, const ControlRect& rect, LONG width, bool effectsEnabled,
                             bool fullHeight);
    void DrawScrollBar(IOsdDrawService* context, const ControlRect& rect, LONG width, bool effectsEnabled);
    void LayOutRow(std::vector<TextRun>& runs, LONG width);
    void LayOut(TextRun& run, LONG width, float offsetX, float offsetY, LONG clipState, bool measureOnly);
    // The layers: main, focused link, previous link, scroll bar.
    IEffectStack* Layer(int index) { return layers_[static_cast<size_t>(index)]; }

    // Scrolling.
    bool ScrollBy(float delta);
    HRESULT PageScroll(int direction);
    void ScrollLinkIntoView();

    // Focus and links.
    HRESULT FocusBar();
    void SetLinkEffect(SkinEffect& effect, int kind);
    void SetBarEffect(SkinEffect& effect, int kind);
    void MoveLinkFocus(LONG link);
    void SwitchToBar();
    void SwitchToLinks();
    void FocusLink(LONG link);
    LONG FirstLink() const;
    LONG LastLink() const;
    LONG NextLinkOnLine(LONG from, int step) const;
    LONG FindLinkInLine(bool up);
    LONG NearestVisibleLink(LONG x, LONG y);
    ControlRect LinkRect(LONG link);
    LONG LinkAt(LONG x, LONG y);
    HRESULT MoveInMultilineLink(MoveDir direction);
    HRESULT PointerOverLink(LONG x, LONG y);
    bool InScrollColumn(LONG x);

    std::wstring text_;
    std::wstring expandedText_;
    bool expanded_ = false;
    bool parsed_ = false;
    std::vector<TextRun> runs_;
    std::vector<TextRun> oldRuns_;
    float contentHeight_ = 0;
    float averageLineHeight_ = 0;
    float scrollPos_ = 0;
    float effectStartPos_ = 0;
    float drawnPos_ = 0;
    int slideDirection_ = mdirUp;
    std::size_t stringIndex_ = 0;
    bool focused_ = false;
    bool barFocused_ = false;
    LONG focusedLink_ = 0;
    LONG previousLink_ = 0;
    bool pressed_ = false;
    bool linkPressed_ = false;
    bool dragging_ = false;
    LONG dragStartY_ = 0;
    float dragStartPos_ = 0;
    int overshoot_ = 0;
    HeldSkinEffect linkEffect_;
    HeldSkinEffect barEffect_;
    KeyRepeatAccelerator accelerator_;
};
