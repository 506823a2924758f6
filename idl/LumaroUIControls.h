/*
 * Defines what page controls offer to scripts, as COM interfaces paired with tables that tie a
 * script name and an id to a member function. The control interfaces derive from ILumaroControl,
 * directly or through another control interface, and each final table joins the common entries
 * with the control's own. Ids 100 to 108 belong to the common members, the 900s to binding,
 * filtering and property grouping, and 1000 upwards to the single control. Enum values reach
 * scripts as plain numbers, so these values, the ids and the declaration order are all part of the
 * contract with callers.
 */
#pragma once
// The controls' type library, LumaroUIControls: the dual interface every page control
// answers to scripts, the interfaces of the control classes, the notification codes a
// control raises to its page and the direction values of focus movement.
#include "platform/com/Date.h"
#include "platform/com/DispatchTable.h"

// Directions of focus movement and of a control's move input.
enum MoveDir : int {
    // Zero means no direction, so a zero-initialised MoveDir points nowhere. The fixed underlying
    // type int lets a variable hold any int, so code that receives a direction from a script has
    // to expect values outside 0 to 4.
    mdirNil = 0,
    mdirUp = 1,
    mdirDown = 2,
    mdirLeft = 3,
    mdirRight = 4,
};

// Formats of bound columns and group titles.
enum ListStringFormat : int {
    // A format travels beside a format string in BindColumn, BindColumnAlt and
    // SetGroupTitleFormat. Zero selects lsfString and does not mean unset. New formats belong at
    // the end: one inserted before lsfYear would change what an existing page gets when it passes
    // 5.
    lsfString = 0,
    lsfDateShort = 1,
    lsfDateLong = 2,
    lsfDuration = 3,
    lsfDurationShort = 4,
    lsfYear = 5,
    lsfRating = 6,
};

// Overlays of a list item.
enum ListItemInfo : int {
    // These are consecutive numbers and not bit flags. Combining liiShowOverlay1 and
    // liiShowOverlay2 gives 1 | 2 = 3, which is liiShowOverlay3 and not both overlays, so one
    // value names at most one overlay.
    liiNil = 0,
    liiShowOverlay1 = 1,
    liiShowOverlay2 = 2,
    liiShowOverlay3 = 3,
};

// The notifications a control raises to its page script's OnControlNotify.
enum CTRLN : int {
    // Zero is a real notification here, unlike the zero of MoveDir and ListItemInfo, so a code
    // cannot be tested for "none" by comparing it with 0. Page scripts see the number, so existing
    // values have to stay as they are.
    CTRLN_ListItemFocusChange = 0,
    CTRLN_ListTotalChange = 1,
    CTRLN_GetListItemInfo = 2,
    CTRLN_SliderPosChange = 3,
    CTRLN_ScalePosChange = 4,
    CTRLN_RatingChange = 5,
    CTRLN_EditboxShowKeyboard = 6,
    CTRLN_EditboxFocusLost = 7,
    CTRLN_EditboxChanged = 8,
    CTRLN_ImageDropped = 9,
    CTRLN_ImageSetFocus = 10,
    CTRLN_MenuCustomize = 11,
};

// The library's identity, as the controls module reports it.
inline constexpr GUID LIBID_LumaroUIControls = MakeGuid("05004CBE-BF47-476B-889E-D536C3C6EB72");
// Clients ask for a registered type library by its LIBID together with a version, here 1.0. A
// client that asks for 1.0 is not given a library with another major number.
inline constexpr WORD kLumaroUIControlsMajor = 1;
inline constexpr WORD kLumaroUIControlsMinor = 0;

// A page control as scripts see it; every member is answered by the control's site.
struct ILumaroControl : IDispatch {
    // An IID stands for one fixed vtable layout. Compiled callers reach members by slot, in
    // declaration order after those of IDispatch, so a method added, removed or moved here shifts
    // the slots of every interface derived from this one. Adding a derived interface with an IID
    // of its own, as ILumaroList2 does, leaves existing callers working.
    static constexpr GUID Iid = MakeGuid("4724932A-A84C-4BDD-85F2-4842EC6D7F6E");

    // VARIANT_BOOL is a 16-bit type in which true is -1 (VARIANT_TRUE) and false is 0. Compiled
    // callers should pass VARIANT_TRUE and not 1, because an implementation may compare against
    // the constant.
    virtual HRESULT put_visible(VARIANT_BOOL visible) = 0;
    virtual HRESULT get_visible(VARIANT_BOOL* pfVisible) = 0;
    virtual HRESULT put_disabled(VARIANT_BOOL disabled) = 0;
    virtual HRESULT get_disabled(VARIANT_BOOL* pfDisabled) = 0;
    // The id and the type have a getter and no setter, so scripts can read them but not assign
    // them. As with other BSTR results in COM, the caller owns the string and frees it with
    // SysFreeString.
    virtual HRESULT get_id(BSTR* pbstrId) = 0;
    virtual HRESULT get_type(BSTR* pbstrType) = 0;
    virtual HRESULT get_width(LONG* pw) = 0;
    virtual HRESULT get_height(LONG* ph) = 0;
    // The getter and setter of a property share one id and are told apart by the kind of call. A
    // script line such as c.width = c.width + 10 uses id 104 twice, first as a property get and
    // then as a property put, which is why the table needs an entry for both.
    virtual HRESULT put_width(LONG width) = 0;
    virtual HRESULT put_height(LONG height) = 0;
    virtual HRESULT get_x(LONG* px) = 0;
    virtual HRESULT get_y(LONG* py) = 0;
    virtual HRESULT put_x(LONG x) = 0;
    virtual HRESULT put_y(LONG y) = 0;
    // Has no matching getter, so a script that needs the present state has to remember what it
    // last set.
    virtual HRESULT SetOverlayEffectState(VARIANT_BOOL fOn) = 0;
};

// The members of ILumaroControl; a control's own interface starts its table with these.
inline constexpr DispatchEntry LumaroControlDispatch[] = {
    DispatchPropertyPut<&ILumaroControl::put_visible>(L"visible", 100),
    DispatchPropertyGet<&ILumaroControl::get_visible>(L"visible", 100),
    DispatchPropertyPut<&ILumaroControl::put_disabled>(L"disabled", 101),
    DispatchPropertyGet<&ILumaroControl::get_disabled>(L"disabled", 101),
    DispatchPropertyGet<&ILumaroControl::get_id>(L"id", 102),
    DispatchPropertyGet<&ILumaroControl::get_type>(L"type", 103),
    DispatchPropertyGet<&ILumaroControl::get_width>(L"width", 104),
    DispatchPropertyGet<&ILumaroControl::get_height>(L"height", 105),
    DispatchPropertyPut<&ILumaroControl::put_width>(L"width", 104),
    DispatchPropertyPut<&ILumaroControl::put_height>(L"height", 105),
    DispatchPropertyGet<&ILumaroControl::get_x>(L"x", 106),
    DispatchPropertyGet<&ILumaroControl::get_y>(L"y", 107),
    DispatchPropertyPut<&ILumaroControl::put_x>(L"x", 106),
    DispatchPropertyPut<&ILumaroControl::put_y>(L"y", 107),
    DispatchMethod<&ILumaroControl::SetOverlayEffectState>(L"SetOverlayEffectState", 108),
};

// The push button: its label.
struct ILumaroButton : ILumaroControl {
    using Base = ILumaroControl;
    // Hides the Iid inherited from ILumaroControl. Without a declaration here, ILumaroButton::Iid
    // would still compile but would name the base interface, so each derived interface needs its
    // own.
    static constexpr GUID Iid = MakeGuid("D588519C-6119-4E67-ACD0-8914720C94B4");

    virtual HRESULT SetText(BSTR bstrText) = 0;
    virtual HRESULT GetText(BSTR* pbstrText) = 0;
};

// Other controls use the same ids for other members: 1000 is SetText here but SetCurrent in
// LumaroScaleMembers. Code that keeps an id has to keep it together with the interface it came
// from.
inline constexpr DispatchEntry LumaroButtonMembers[] = {
    DispatchMethod<&ILumaroButton::SetText>(L"SetText", 1000),
    DispatchMethod<&ILumaroButton::GetText>(L"GetText", 1001),
};
// The common table has 15 entries for nine ids, because visible, disabled, width, height, x and y
// each have a get and a put. Together with the two label methods that makes 17. The common range
// ends at 108 and the own range starts at 1000, so the joined parts do not collide.
inline constexpr auto LumaroButtonDispatch = JoinDispatchTables(LumaroControlDispatch, LumaroButtonMembers);

// The check box: its label and its state.
struct ILumaroStateButton : ILumaroControl {
    using Base = ILumaroControl;
    // The label methods repeat those of ILumaroButton, with the same names, signatures and ids,
    // but the interface does not derive from it. Late-bound label code can serve both controls,
    // while a compiled caller has to ask for the right IID.
    static constexpr GUID Iid = MakeGuid("05F68735-DF1E-40F3-8524-825A9535B139");

    virtual HRESULT SetText(BSTR bstrText) = 0;
    virtual HRESULT GetText(BSTR* pbstrText) = 0;
    virtual HRESULT SetState(VARIANT_BOOL f) = 0;
    virtual HRESULT GetState(VARIANT_BOOL* pf) = 0;
};

// The compiler checks the member named in the template argument, but not that the string and the
// id beside it belong to that member. Overloading a listed method would break its line, because
// the address of an overloaded name is ambiguous here.
inline constexpr DispatchEntry LumaroStateButtonMembers[] = {
    DispatchMethod<&ILumaroStateButton::SetText>(L"SetText", 1000),
    DispatchMethod<&ILumaroStateButton::GetText>(L"GetText", 1001),
    DispatchMethod<&ILumaroStateButton::SetState>(L"SetState", 1002),
    DispatchMethod<&ILumaroStateButton::GetState>(L"GetState", 1003),
};
inline constexpr auto LumaroStateButtonDispatch = JoinDispatchTables(LumaroControlDispatch, LumaroStateButtonMembers);

// The row of bars: its value.
struct ILumaroScale : ILumaroControl {
    using Base = ILumaroControl;
    static constexpr GUID Iid = MakeGuid("5432816C-F0BE-41F1-A87B-ECAFA034879B");

    // The value is a float, while script numbers are doubles. A script's 0.1 arrives as about
    // 0.10000000149, so comparing a value read back with 0.1 for equality can fail, and a small
    // tolerance is needed.
    virtual HRESULT SetCurrent(float current, VARIANT_BOOL fJump) = 0;
    virtual HRESULT GetCurrent(float* pcurrent) = 0;
};

// Here the setter has the lower id and the getter the higher; LumaroProgressMembers has them the
// other way round.
inline constexpr DispatchEntry LumaroScaleMembers[] = {
    DispatchMethod<&ILumaroScale::SetCurrent>(L"SetCurrent", 1000),
    DispatchMethod<&ILumaroScale::GetCurrent>(L"GetCurrent", 1001),
};
inline constexpr auto LumaroScaleDispatch = JoinDispatchTables(LumaroControlDispatch, LumaroScaleMembers);

// The seek bar: the current and next values, shaded segments and tick marks.
struct ILumaroSlider : ILumaroControl {
    using Base = ILumaroControl;
    static constexpr GUID Iid = MakeGuid("8A49B213-6CC5-4ED3-AF07-B4D9DF66270C");

    // Takes no fJump, unlike SetCurrent on the scale, the vertical slider and the progress bar.
    // The method name is shared but the argument count is not, so a call cannot be moved between
    // these controls unchanged.
    virtual HRESULT SetCurrent(float current) = 0;
    virtual HRESULT GetCurrent(float* pcurrent) = 0;
    virtual HRESULT SetNext(float next) = 0;
    virtual HRESULT GetNext(float* pnext) = 0;
    // The two Pos getters return a LONG where GetCurrent and GetNext return a float. No setter
    // takes such a position, so a script moves the slider by value and can only read the position.
    virtual HRESULT GetCurrentPos(LONG* pl) = 0;
    virtual HRESULT GetNextPos(LONG* pl) = 0;
    // A list of values goes in without an array: one call gives the count and one call per index
    // gives a value. Three ticks, for example, take one SetTickCount call and three SetTickValue
    // calls. Neither list has a getter, so a script that needs the values later has to keep them
    // itself.
    virtual HRESULT SetOnOffCount(LONG count) = 0;
    virtual HRESULT SetOnOffValue(LONG index, float value) = 0;
    virtual HRESULT SetTickCount(LONG count) = 0;
    virtual HRESULT SetTickValue(LONG index, float value) = 0;
};

// The count setters and value setters are separate entries, 1006 and 1007 for the segments and
// 1008 and 1009 for the ticks. A new member can take 1010 without disturbing them.
inline constexpr DispatchEntry LumaroSliderMembers[] = {
    DispatchMethod<&ILumaroSlider::SetCurrent>(L"SetCurrent", 1000),
    DispatchMethod<&ILumaroSlider::GetCurrent>(L"GetCurrent", 1001),
    DispatchMethod<&ILumaroSlider::SetNext>(L"SetNext", 1002),
    DispatchMethod<&ILumaroSlider::GetNext>(L"GetNext", 1003),
    DispatchMethod<&ILumaroSlider::GetCurrentPos>(L"GetCurrentPos", 1004),
    DispatchMethod<&ILumaroSlider::GetNextPos>(L"GetNextPos", 1005),
    DispatchMethod<&ILumaroSlider::SetOnOffCount>(L"SetOnOffCount", 1006),
    DispatchMethod<&ILumaroSlider::SetOnOffValue>(L"SetOnOffValue", 1007),
    DispatchMethod<&ILumaroSlider::SetTickCount>(L"SetTickCount", 1008),
    DispatchMethod<&ILumaroSlider::SetTickValue>(L"SetTickValue", 1009),
};
inline constexpr auto LumaroSliderDispatch = JoinDispatchTables(LumaroControlDispatch, LumaroSliderMembers);

// The vertical slider: its value.
struct ILumaroVSlider : ILumaroControl {
    using Base = ILumaroControl;
    // The members match those of ILumaroScale in name, signature, order and id, but the IID
    // differs, so QueryInterface keeps the two apart. A signature changed in just one of them
    // would end the match that shared script code can rely on.
    static constexpr GUID Iid = MakeGuid("7ACA652A-071E-462F-9EB1-50ACE75E4356");

    virtual HRESULT SetCurrent(float current, VARIANT_BOOL fJump) = 0;
    virtual HRESULT GetCurrent(float* pcurrent) = 0;
};

inline constexpr DispatchEntry LumaroVSliderMembers[] = {
    DispatchMethod<&ILumaroVSlider::SetCurrent>(L"SetCurrent", 1000),
    DispatchMethod<&ILumaroVSlider::GetCurrent>(L"GetCurrent", 1001),
};
inline constexpr auto LumaroVSliderDispatch = JoinDispatchTables(LumaroControlDispatch, LumaroVSliderMembers);

// The star rating.
struct ILumaroRating : ILumaroControl {
    using Base = ILumaroControl;
    static constexpr GUID Iid = MakeGuid("4090D02F-0340-4922-B94C-24F6F5EEEAD5");

    // A float and not a whole number, so the type admits a rating such as 3.5. The interface
    // states no range and has no member to ask for one.
    virtual HRESULT SetRating(float rating) = 0;
    virtual HRESULT GetRating(float* prating) = 0;
};

inline constexpr DispatchEntry LumaroRatingMembers[] = {
    DispatchMethod<&ILumaroRating::SetRating>(L"SetRating", 1000),
    DispatchMethod<&ILumaroRating::GetRating>(L"GetRating", 1001),
};
inline constexpr auto LumaroRatingDispatch = JoinDispatchTables(LumaroControlDispatch, LumaroRatingMembers);

// The progress bar.
struct ILumaroProgress : ILumaroControl {
    using Base = ILumaroControl;
    static constexpr GUID Iid = MakeGuid("B6003FF7-3C0C-4858-AF38-72D62F04F855");

    // The getter is declared before the setter, the reverse of ILumaroScale and ILumaroVSlider, so
    // the vtable slots are reversed too. The signatures are the same, but a pointer of one type
    // cannot stand in for the other.
    virtual HRESULT GetCurrent(float* pcurrent) = 0;
    virtual HRESULT SetCurrent(float current, VARIANT_BOOL fJump) = 0;
};

// Ids follow the reversed declaration: 1000 reads the value here and 1001 sets it. On the scale
// and the vertical slider 1000 sets and 1001 reads, so an id cached from one of those would reach
// the wrong method on a progress bar.
inline constexpr DispatchEntry LumaroProgressMembers[] = {
    DispatchMethod<&ILumaroProgress::GetCurrent>(L"GetCurrent", 1000),
    DispatchMethod<&ILumaroProgress::SetCurrent>(L"SetCurrent", 1001),
};
inline constexpr auto LumaroProgressDispatch = JoinDispatchTables(LumaroControlDispatch, LumaroProgressMembers);

// The picture or slide show.
struct ILumaroImage : ILumaroControl {
    using Base = ILumaroControl;
    static constexpr GUID Iid = MakeGuid("06BAF130-1BF6-4F81-A5E4-FA8765A67CCA");

    // The choice about the transition is made by method name and not by a flag such as the fJump
    // of the scale. Both methods take the same single string, so switching between them changes
    // nothing else in a call.
    virtual HRESULT SetImage(BSTR bstrImage) = 0;
    virtual HRESULT SetImageNoTransition(BSTR bstrImage) = 0;
    // Returns a number, but no member of this interface accepts an image index. The result can
    // inform a script but cannot be handed back to select an image.
    virtual HRESULT GetCurrentImageIndex(LONG* piImage) = 0;
    virtual HRESULT SetAcceptType(ULONG grfdot) = 0;
    virtual HRESULT InvalidateCache() = 0;
};

inline constexpr DispatchEntry LumaroImageMembers[] = {
    DispatchMethod<&ILumaroImage::SetImage>(L"SetImage", 1000),
    DispatchMethod<&ILumaroImage::SetImageNoTransition>(L"SetImageNoTransition", 1001),
    DispatchMethod<&ILumaroImage::GetCurrentImageIndex>(L"GetCurrentImageIndex", 1002),
    DispatchMethod<&ILumaroImage::SetAcceptType>(L"SetAcceptType", 1003),
    DispatchMethod<&ILumaroImage::InvalidateCache>(L"InvalidateCache", 1004),
};
inline constexpr auto LumaroImageDispatch = JoinDispatchTables(LumaroControlDispatch, LumaroImageMembers);

// The phone-style keypad.
struct ILumaroKeyboard : ILumaroControl {
    using Base = ILumaroControl;
    static constexpr GUID Iid = MakeGuid("81CE1A40-B63A-4145-9CB9-22D8D2D26C99");

    // Both takes and returns a string. The input still belongs to the caller, and the string that
    // comes back through pbstrOld is the caller's to free as well.
    virtual HRESULT PressButton(BSTR bstrButton, BSTR* pbstrOld) = 0;
    virtual HRESULT GetKey(BSTR* pbstr) = 0;
    // A compiled caller should test the result for non-zero. Comparing it with 1 fails even when
    // it is true, since VARIANT_TRUE is -1.
    virtual HRESULT IsMultiple(VARIANT_BOOL* pf) = 0;
    virtual HRESULT ClearButton() = 0;
    virtual HRESULT ChangeKeyboard(VARIANT_BOOL fNext) = 0;
};

// IsMultiple and GetKey are methods and not properties, so a script has to write the call with
// parentheses, unlike visible or width from the common table.
inline constexpr DispatchEntry LumaroKeyboardMembers[] = {
    DispatchMethod<&ILumaroKeyboard::PressButton>(L"PressButton", 1000),
    DispatchMethod<&ILumaroKeyboard::GetKey>(L"GetKey", 1001),
    DispatchMethod<&ILumaroKeyboard::IsMultiple>(L"IsMultiple", 1002),
    DispatchMethod<&ILumaroKeyboard::ClearButton>(L"ClearButton", 1003),
    DispatchMethod<&ILumaroKeyboard::ChangeKeyboard>(L"ChangeKeyboard", 1004),
};
inline constexpr auto LumaroKeyboardDispatch = JoinDispatchTables(LumaroControlDispatch, LumaroKeyboardMembers);

// The rich text control.
struct ILumaroText : ILumaroControl {
    using Base = ILumaroControl;
    static constexpr GUID Iid = MakeGuid("7C060521-734F-42DC-AE33-B72116ECD76A");

    // By convention a null BSTR is equal to an empty string, so an implementation has to treat
    // both alike. SysStringLen does so, returning 0 for null, whereas reading through the pointer
    // would fail.
    virtual HRESULT SetText(BSTR bstrText) = 0;
    virtual HRESULT GetText(BSTR* pbstrText) = 0;
    virtual HRESULT AddText(BSTR bstrText) = 0;
    // Unlike SetText and AddText it needs a direction, which a script passes as the bare MoveDir
    // number, for example 3 for mdirLeft.
    virtual HRESULT ReplaceText(BSTR bstrText, MoveDir dir) = 0;
    virtual HRESULT GetFormat(BSTR* pbstr) = 0;
    virtual HRESULT ScrollToEnd() = 0;
    // GetText, GetFormat and this method share one signature, so the compiler does not notice when
    // one is called in place of another.
    virtual HRESULT GetSelectedText(BSTR* pbstr) = 0;
};

// The first two ids match the label methods of the button and the check box, so 1000 and 1001 set
// and get the text on all three, and on the edit box too.
inline constexpr DispatchEntry LumaroTextMembers[] = {
    DispatchMethod<&ILumaroText::SetText>(L"SetText", 1000),
    DispatchMethod<&ILumaroText::GetText>(L"GetText", 1001),
    DispatchMethod<&ILumaroText::AddText>(L"AddText", 1002),
    DispatchMethod<&ILumaroText::ReplaceText>(L"ReplaceText", 1003),
    DispatchMethod<&ILumaroText::GetFormat>(L"GetFormat", 1004),
    DispatchMethod<&ILumaroText::ScrollToEnd>(L"ScrollToEnd", 1005),
    DispatchMethod<&ILumaroText::GetSelectedText>(L"GetSelectedText", 1006),
};
inline constexpr auto LumaroTextDispatch = JoinDispatchTables(LumaroControlDispatch, LumaroTextMembers);

// The edit box with its dropdown list.
struct ILumaroEditbox : ILumaroControl {
    using Base = ILumaroControl;
    static constexpr GUID Iid = MakeGuid("0C1A2FF6-D3B0-43D3-A451-43E5569C3D56");

    // Takes no column index, because the edit box binds a single column; the list control's method
    // of the same name starts with one. The two share id 900 but not their argument lists.
    virtual HRESULT BindColumn(BSTR bstrProperty, BSTR bstrFormat, ListStringFormat lsf) = 0;
    // The source is typed as a bare IDispatch, so nothing about its members is checked at compile
    // time. By COM rules an implementation that keeps the pointer after the call has to hold its
    // own reference, and has to release it when the data is unbound or replaced.
    virtual HRESULT BindData(IDispatch* pdisp) = 0;
    virtual HRESULT UnbindData() = 0;
    // By COM convention the returned interface carries a reference that the caller releases.
    virtual HRESULT GetBoundData(IDispatch** ppdisp) = 0;
    virtual HRESULT SetFilter(BSTR bstrFilter) = 0;
    virtual HRESULT SetText(BSTR bstr) = 0;
    virtual HRESULT GetText(BSTR* pbstr) = 0;
    virtual HRESULT SetNumberOnly(VARIANT_BOOL f) = 0;
    virtual HRESULT SetLimit(LONG limit) = 0;
    virtual HRESULT KeyDown(BSTR bstr) = 0;
    // This call names the state wanted, while ToggleDropdown depends on the present one. The
    // interface has no getter for that state, so a script that has to end with a known result
    // should use this method.
    virtual HRESULT ShowDropdown(VARIANT_BOOL f) = 0;
    virtual HRESULT ToggleDropdown() = 0;
    virtual HRESULT ResetList() = 0;
    // Returns no index, unlike AddItem on the list, thumbnail and selector controls, and no member
    // here removes a single item. ResetList is the one member for clearing what was added.
    virtual HRESULT AddListItem(BSTR bstr, VARIANT_BOOL fSort) = 0;
};

// The ids go from 900 to 902 because 901 is BindColumnAlt in the list, thumbnail and selector
// tables, and the edit box has no such method. Leaving the gap keeps BindData, UnbindData and
// GetBoundData on 902 to 904 in all four tables.
inline constexpr DispatchEntry LumaroEditboxMembers[] = {
    DispatchMethod<&ILumaroEditbox::BindColumn>(L"BindColumn", 900),
    DispatchMethod<&ILumaroEditbox::BindData>(L"BindData", 902),
    DispatchMethod<&ILumaroEditbox::UnbindData>(L"UnbindData", 903),
    DispatchMethod<&ILumaroEditbox::GetBoundData>(L"GetBoundData", 904),
    DispatchMethod<&ILumaroEditbox::SetFilter>(L"SetFilter", 905),
    DispatchMethod<&ILumaroEditbox::SetText>(L"SetText", 1000),
    DispatchMethod<&ILumaroEditbox::GetText>(L"GetText", 1001),
    DispatchMethod<&ILumaroEditbox::SetNumberOnly>(L"SetNumberOnly", 1002),
    DispatchMethod<&ILumaroEditbox::SetLimit>(L"SetLimit", 1003),
    DispatchMethod<&ILumaroEditbox::KeyDown>(L"KeyDown", 1004),
    DispatchMethod<&ILumaroEditbox::ShowDropdown>(L"ShowDropdown", 1005),
    DispatchMethod<&ILumaroEditbox::ToggleDropdown>(L"ToggleDropdown", 1006),
    DispatchMethod<&ILumaroEditbox::ResetList>(L"ResetList", 1007),
    DispatchMethod<&ILumaroEditbox::AddListItem>(L"AddListItem", 1008),
};
inline constexpr auto LumaroEditboxDispatch = JoinDispatchTables(LumaroControlDispatch, LumaroEditboxMembers);

// The list control.
struct ILumaroList : ILumaroControl {
    using Base = ILumaroControl;
    static constexpr GUID Iid = MakeGuid("31BAA23B-53B6-4006-9EC4-3E89E99D80CA");

    // The column index comes first and is found in this interface alone; the thumbnail, selector
    // and edit box versions begin with the property name. BindColumnAlt has the same parameters,
    // so a mix-up of the two still compiles.
    virtual HRESULT BindColumn(LONG iCol, BSTR bstrProperty, BSTR bstrFormat, ListStringFormat lsf) = 0;
    virtual HRESULT BindColumnAlt(LONG iCol, BSTR bstrProperty, BSTR bstrFormat, ListStringFormat lsf) = 0;
    // Adds two grouping arguments to the data object. The edit box and the selector use the same
    // name and id 902 with the data object alone.
    virtual HRESULT BindData(IDispatch* pdisp, VARIANT_BOOL fBindGroup, BSTR bstrNoGroupTitle) = 0;
    virtual HRESULT UnbindData() = 0;
    virtual HRESULT GetBoundData(IDispatch** ppdisp) = 0;
    virtual HRESULT SetFilter(BSTR bstrFilter) = 0;
    virtual HRESULT SetFilterGroup(VARIANT_BOOL fGroup) = 0;
    // Takes the same two grouping arguments as BindData but no data object, so a caller can state
    // the grouping without passing the source again.
    virtual HRESULT BindGroup(VARIANT_BOOL fBindGroup, BSTR bstrNoGroupTitle) = 0;
    // The caller gives no position and gets one back through piitem. InsertItemAt is the opposite:
    // it takes the index, returns none and has no sort flag.
    virtual HRESULT AddItem(BSTR bstrText, BSTR bstrGroup, BSTR bstrClass, ListItemInfo lii, VARIANT_BOOL fSort,
                            VARIANT data, LONG* piitem) = 0;
    virtual HRESULT InsertItemAt(BSTR bstrText, BSTR bstrGroup, BSTR bstrClass, ListItemInfo lii, VARIANT data,
                                 LONG iitem) = 0;
    virtual HRESULT RemoveItemAt(LONG iitem) = 0;
    // Has exactly the parameters of InsertItemAt, so the compiler accepts either in place of the
    // other, though one adds an item and the other addresses an existing one. In both, the index
    // is the last argument.
    virtual HRESULT SetItemAt(BSTR bstrText, BSTR bstrGroup, BSTR bstrClass, ListItemInfo lii, VARIANT data,
                              LONG iitem) = 0;
    // The index comes second here and in SetItemImage, but first in SetColumnText,
    // ShowOverlayImage and SetHighlight.
    virtual HRESULT SetItemRes(BSTR bstrRes, LONG iitem) = 0;
    virtual HRESULT SetItemImage(BSTR bstrImage, LONG iitem) = 0;
    // The direction is a flag for up or down and not a MoveDir. Passing mdirDown, which is 2,
    // would be a non-zero flag and so read as true.
    virtual HRESULT MoveItem(LONG iitem, VARIANT_BOOL fUp) = 0;
    virtual HRESULT GetItemData(LONG iitem, VARIANT* pvar) = 0;
    // The item comes before the column. Both are LONG, so swapped arguments compile and address
    // another cell.
    virtual HRESULT SetColumnText(LONG iitem, LONG iCol, BSTR bstr) = 0;
    virtual HRESULT Reset() = 0;
    // The mode is a LONG and not a VARIANT_BOOL, so the -1 convention for true does not apply to
    // it.
    virtual HRESULT GetProgressMode(LONG* pf) = 0;
    virtual HRESULT SetProgressMode(LONG f) = 0;
    // The selection state is read in two calls and written in one. A page that wants to restore it
    // keeps both numbers and passes them to SetSelectState in the order start, select.
    virtual HRESULT GetSelectStateStart(LONG* piStart) = 0;
    virtual HRESULT GetSelectStateSelect(LONG* piSelect) = 0;
    virtual HRESULT SetSelectState(LONG iStart, LONG iSelect) = 0;
    // Input and output are both plain LONG indexes, and GetDataDisplayIndex has the same shape.
    // The types do not show which numbering a value belongs to, so callers should keep the results
    // in clearly separate variables.
    virtual HRESULT GetDataIndex(LONG item, LONG* pindex) = 0;
    virtual HRESULT GetDataDisplayIndex(LONG item, LONG* pindex) = 0;
    virtual HRESULT SetSelected(LONG item, VARIANT_BOOL f) = 0;
    virtual HRESULT IsSelected(LONG item, VARIANT_BOOL* pf) = 0;
    virtual HRESULT GetCount(LONG* pcount) = 0;
    virtual HRESULT ShowOverlayImage(LONG iitem, ListItemInfo lii) = 0;
    virtual HRESULT SetHighlight(LONG iitem, float begin, float end) = 0;
    // Several ids go into one string, while SetButtonTooltip takes a single id per call.
    virtual HRESULT EnableButtons(BSTR bstrIds) = 0;
    virtual HRESULT SetButtonTooltip(BSTR bstrId, BSTR bstrTooltip) = 0;
    virtual HRESULT GetPaneButtonPressed(BSTR* pbstrId) = 0;
    // Counted apart from GetCount, so the two can differ while a filter is in force. A loop over
    // filtered positions needs this count as its bound, and GetFilteredIndex converts an item
    // index to a filtered one.
    virtual HRESULT GetFilteredCount(LONG* pcount) = 0;
    virtual HRESULT GetFilteredIndex(LONG iitem, LONG* piFiltered) = 0;
    virtual HRESULT SetGroupTitleFormat(BSTR bstr, ListStringFormat lsf) = 0;
    virtual HRESULT GetItemText(LONG item, BSTR* pbstr) = 0;
    virtual HRESULT SetNoContentText(BSTR bstr) = 0;
    virtual HRESULT ShowNowPlaying() = 0;
    // Class filters are added and removed one string at a time, apart from the single string of
    // SetFilter. No member lists those in force, so a script that loses track can start again with
    // ClearClassFilter.
    virtual HRESULT AddClassFilter(BSTR bstrFilter) = 0;
    virtual HRESULT RemoveClassFilter(BSTR bstrFilter) = 0;
    virtual HRESULT ClearClassFilter() = 0;
};

// Ids do not follow position. GetItemData stands before SetColumnText in both the interface and
// this table, yet their ids are 1009 and 1008. Use the id as written and do not renumber for
// tidiness: a client that had cached 1008 for SetColumnText would then reach another method.
inline constexpr DispatchEntry LumaroListMembers[] = {
    DispatchMethod<&ILumaroList::BindColumn>(L"BindColumn", 900),
    DispatchMethod<&ILumaroList::BindColumnAlt>(L"BindColumnAlt", 901),
    DispatchMethod<&ILumaroList::BindData>(L"BindData", 902),
    DispatchMethod<&ILumaroList::UnbindData>(L"UnbindData", 903),
    DispatchMethod<&ILumaroList::GetBoundData>(L"GetBoundData", 904),
    DispatchMethod<&ILumaroList::SetFilter>(L"SetFilter", 905),
    DispatchMethod<&ILumaroList::SetFilterGroup>(L"SetFilterGroup", 906),
    DispatchMethod<&ILumaroList::BindGroup>(L"BindGroup", 1000),
    DispatchMethod<&ILumaroList::AddItem>(L"AddItem", 1001),
    DispatchMethod<&ILumaroList::InsertItemAt>(L"InsertItemAt", 1002),
    DispatchMethod<&ILumaroList::RemoveItemAt>(L"RemoveItemAt", 1003),
    DispatchMethod<&ILumaroList::SetItemAt>(L"SetItemAt", 1004),
    DispatchMethod<&ILumaroList::SetItemRes>(L"SetItemRes", 1005),
    DispatchMethod<&ILumaroList::SetItemImage>(L"SetItemImage", 1006),
    DispatchMethod<&ILumaroList::MoveItem>(L"MoveItem", 1007),
    DispatchMethod<&ILumaroList::GetItemData>(L"GetItemData", 1009),
    DispatchMethod<&ILumaroList::SetColumnText>(L"SetColumnText", 1008),
    DispatchMethod<&ILumaroList::Reset>(L"Reset", 1010),
    DispatchMethod<&ILumaroList::GetProgressMode>(L"GetProgressMode", 1011),
    DispatchMethod<&ILumaroList::SetProgressMode>(L"SetProgressMode", 1012),
    DispatchMethod<&ILumaroList::GetSelectStateStart>(L"GetSelectStateStart", 1013),
    DispatchMethod<&ILumaroList::GetSelectStateSelect>(L"GetSelectStateSelect", 1014),
    DispatchMethod<&ILumaroList::SetSelectState>(L"SetSelectState", 1015),
    DispatchMethod<&ILumaroList::GetDataIndex>(L"GetDataIndex", 1016),
    DispatchMethod<&ILumaroList::GetDataDisplayIndex>(L"GetDataDisplayIndex", 1017),
    DispatchMethod<&ILumaroList::SetSelected>(L"SetSelected", 1018),
    DispatchMethod<&ILumaroList::IsSelected>(L"IsSelected", 1019),
    DispatchMethod<&ILumaroList::GetCount>(L"GetCount", 1020),
    DispatchMethod<&ILumaroList::ShowOverlayImage>(L"ShowOverlayImage", 1021),
    DispatchMethod<&ILumaroList::SetHighlight>(L"SetHighlight", 1022),
    DispatchMethod<&ILumaroList::EnableButtons>(L"EnableButtons", 1023),
    DispatchMethod<&ILumaroList::SetButtonTooltip>(L"SetButtonTooltip", 1024),
    DispatchMethod<&ILumaroList::GetPaneButtonPressed>(L"GetPaneButtonPressed", 1025),
    DispatchMethod<&ILumaroList::GetFilteredCount>(L"GetFilteredCount", 1026),
    DispatchMethod<&ILumaroList::GetFilteredIndex>(L"GetFilteredIndex", 1027),
    DispatchMethod<&ILumaroList::SetGroupTitleFormat>(L"SetGroupTitleFormat", 1028),
    DispatchMethod<&ILumaroList::GetItemText>(L"GetItemText", 1029),
    DispatchMethod<&ILumaroList::SetNoContentText>(L"SetNoContentText", 1030),
    DispatchMethod<&ILumaroList::ShowNowPlaying>(L"ShowNowPlaying", 1031),
    DispatchMethod<&ILumaroList::AddClassFilter>(L"AddClassFilter", 1032),
    DispatchMethod<&ILumaroList::RemoveClassFilter>(L"RemoveClassFilter", 1033),
    DispatchMethod<&ILumaroList::ClearClassFilter>(L"ClearClassFilter", 1034),
};
// Brings 42 own entries to the 15 common ones, 57 in all.
inline constexpr auto LumaroListDispatch = JoinDispatchTables(LumaroControlDispatch, LumaroListMembers);

// The list control's grouping by properties.
struct ILumaroList2 : ILumaroList {
    using Base = ILumaroList;
    // The added method sits in a derived interface, so the vtable of ILumaroList keeps its layout
    // and its IID stays valid. A pointer to this interface also serves wherever an ILumaroList is
    // expected.
    static constexpr GUID Iid = MakeGuid("06BBA271-A9CD-4052-997F-26A5473AC32C");

    virtual HRESULT SetGroupingProperties(BSTR bstrProperties) = 0;
};

// The id continues the 900 range after SetFilterGroup at 906, although the method comes last in
// the vtable.
inline constexpr DispatchEntry LumaroList2Members[] = {
    DispatchMethod<&ILumaroList2::SetGroupingProperties>(L"SetGroupingProperties", 907),
};
// Joins the member tables themselves and not LumaroListDispatch, which already includes the common
// entries. Adding that one as well would list the entries twice.
inline constexpr auto LumaroList2Dispatch =
    JoinDispatchTables(LumaroControlDispatch, LumaroListMembers, LumaroList2Members);

// The thumbnail grid.
struct ILumaroThumbnail : ILumaroControl {
    using Base = ILumaroControl;
    // Offers the list control's members except MoveItem, the two progress mode methods and
    // SetHighlight. It does not derive from ILumaroList, so the slots after the first missing
    // method differ and a compiled caller needs this interface.
    static constexpr GUID Iid = MakeGuid("CE5AB913-5A18-4B87-89A0-741B6501AB13");

    // Has no column index, so a script written for the list control has to drop its first argument
    // here.
    virtual HRESULT BindColumn(BSTR bstrProperty, BSTR bstrFormat, ListStringFormat lsf) = 0;
    virtual HRESULT BindColumnAlt(BSTR bstrProperty, BSTR bstrFormat, ListStringFormat lsf) = 0;
    virtual HRESULT BindData(IDispatch* pdisp, VARIANT_BOOL fBindGroup, BSTR bstrNoGroupTitle) = 0;
    virtual HRESULT UnbindData() = 0;
    virtual HRESULT GetBoundData(IDispatch** ppdisp) = 0;
    virtual HRESULT SetFilter(BSTR bstrFilter) = 0;
    virtual HRESULT SetFilterGroup(VARIANT_BOOL fGroup) = 0;
    virtual HRESULT BindGroup(VARIANT_BOOL fBindGroup, BSTR bstrNoGroupTitle) = 0;
    virtual HRESULT AddItem(BSTR bstrText, BSTR bstrGroup, BSTR bstrClass, ListItemInfo lii, VARIANT_BOOL fSort,
                            VARIANT data, LONG* piitem) = 0;
    virtual HRESULT InsertItemAt(BSTR bstrText, BSTR bstrGroup, BSTR bstrClass, ListItemInfo lii, VARIANT data,
                                 LONG iitem) = 0;
    virtual HRESULT RemoveItemAt(LONG iitem) = 0;
    virtual HRESULT SetItemAt(BSTR bstrText, BSTR bstrGroup, BSTR bstrClass, ListItemInfo lii, VARIANT data,
                              LONG iitem) = 0;
    virtual HRESULT SetItemRes(BSTR bstrRes, LONG iitem) = 0;
    virtual HRESULT SetItemImage(BSTR bstrImage, LONG iitem) = 0;
    virtual HRESULT GetItemData(LONG iitem, VARIANT* pvar) = 0;
    // Keeps the column argument of the list control's version, although BindColumn and
    // BindColumnAlt in this interface take no column.
    virtual HRESULT SetColumnText(LONG iitem, LONG iCol, BSTR bstr) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT GetSelectStateStart(LONG* piStart) = 0;
    virtual HRESULT GetSelectStateSelect(LONG* piSelect) = 0;
    virtual HRESULT SetSelectState(LONG iStart, LONG iSelect) = 0;
    virtual HRESULT GetDataIndex(LONG item, LONG* pindex) = 0;
    virtual HRESULT GetDataDisplayIndex(LONG item, LONG* pindex) = 0;
    virtual HRESULT SetSelected(LONG item, VARIANT_BOOL f) = 0;
    virtual HRESULT IsSelected(LONG item, VARIANT_BOOL* pf) = 0;
    virtual HRESULT GetCount(LONG* pcount) = 0;
    virtual HRESULT ShowOverlayImage(LONG iitem, ListItemInfo lii) = 0;
    virtual HRESULT EnableButtons(BSTR bstrIds) = 0;
    virtual HRESULT SetButtonTooltip(BSTR bstrId, BSTR bstrTooltip) = 0;
    virtual HRESULT GetPaneButtonPressed(BSTR* pbstrId) = 0;
    virtual HRESULT GetFilteredCount(LONG* pcount) = 0;
    virtual HRESULT GetFilteredIndex(LONG iitem, LONG* piFiltered) = 0;
    virtual HRESULT SetGroupTitleFormat(BSTR bstr, ListStringFormat lsf) = 0;
    virtual HRESULT GetItemText(LONG item, BSTR* pbstr) = 0;
    virtual HRESULT SetNoContentText(BSTR bstr) = 0;
    virtual HRESULT ShowNowPlaying() = 0;
    virtual HRESULT AddClassFilter(BSTR bstrFilter) = 0;
    virtual HRESULT RemoveClassFilter(BSTR bstrFilter) = 0;
    virtual HRESULT ClearClassFilter() = 0;
};

// The four methods missing from the list control's set close up the ids, so the distance grows
// down the table: Reset is 1009 against 1010, GetCount 1017 against 1020, EnableButtons 1019
// against 1023. An id must not be carried over: 1009 is GetItemData on the list but Reset here.
inline constexpr DispatchEntry LumaroThumbnailMembers[] = {
    DispatchMethod<&ILumaroThumbnail::BindColumn>(L"BindColumn", 900),
    DispatchMethod<&ILumaroThumbnail::BindColumnAlt>(L"BindColumnAlt", 901),
    DispatchMethod<&ILumaroThumbnail::BindData>(L"BindData", 902),
    DispatchMethod<&ILumaroThumbnail::UnbindData>(L"UnbindData", 903),
    DispatchMethod<&ILumaroThumbnail::GetBoundData>(L"GetBoundData", 904),
    DispatchMethod<&ILumaroThumbnail::SetFilter>(L"SetFilter", 905),
    DispatchMethod<&ILumaroThumbnail::SetFilterGroup>(L"SetFilterGroup", 906),
    DispatchMethod<&ILumaroThumbnail::BindGroup>(L"BindGroup", 1000),
    DispatchMethod<&ILumaroThumbnail::AddItem>(L"AddItem", 1001),
    DispatchMethod<&ILumaroThumbnail::InsertItemAt>(L"InsertItemAt", 1002),
    DispatchMethod<&ILumaroThumbnail::RemoveItemAt>(L"RemoveItemAt", 1003),
    DispatchMethod<&ILumaroThumbnail::SetItemAt>(L"SetItemAt", 1004),
    DispatchMethod<&ILumaroThumbnail::SetItemRes>(L"SetItemRes", 1005),
    DispatchMethod<&ILumaroThumbnail::SetItemImage>(L"SetItemImage", 1006),
    DispatchMethod<&ILumaroThumbnail::GetItemData>(L"GetItemData", 1007),
    DispatchMethod<&ILumaroThumbnail::SetColumnText>(L"SetColumnText", 1008),
    DispatchMethod<&ILumaroThumbnail::Reset>(L"Reset", 1009),
    DispatchMethod<&ILumaroThumbnail::GetSelectStateStart>(L"GetSelectStateStart", 1010),
    DispatchMethod<&ILumaroThumbnail::GetSelectStateSelect>(L"GetSelectStateSelect", 1011),
    DispatchMethod<&ILumaroThumbnail::SetSelectState>(L"SetSelectState", 1012),
    DispatchMethod<&ILumaroThumbnail::GetDataIndex>(L"GetDataIndex", 1013),
    DispatchMethod<&ILumaroThumbnail::GetDataDisplayIndex>(L"GetDataDisplayIndex", 1014),
    DispatchMethod<&ILumaroThumbnail::SetSelected>(L"SetSelected", 1015),
    DispatchMethod<&ILumaroThumbnail::IsSelected>(L"IsSelected", 1016),
    DispatchMethod<&ILumaroThumbnail::GetCount>(L"GetCount", 1017),
    DispatchMethod<&ILumaroThumbnail::ShowOverlayImage>(L"ShowOverlayImage", 1018),
    DispatchMethod<&ILumaroThumbnail::EnableButtons>(L"EnableButtons", 1019),
    DispatchMethod<&ILumaroThumbnail::SetButtonTooltip>(L"SetButtonTooltip", 1020),
    DispatchMethod<&ILumaroThumbnail::GetPaneButtonPressed>(L"GetPaneButtonPressed", 1021),
    DispatchMethod<&ILumaroThumbnail::GetFilteredCount>(L"GetFilteredCount", 1022),
    DispatchMethod<&ILumaroThumbnail::GetFilteredIndex>(L"GetFilteredIndex", 1023),
    DispatchMethod<&ILumaroThumbnail::SetGroupTitleFormat>(L"SetGroupTitleFormat", 1024),
    DispatchMethod<&ILumaroThumbnail::GetItemText>(L"GetItemText", 1025),
    DispatchMethod<&ILumaroThumbnail::SetNoContentText>(L"SetNoContentText", 1026),
    DispatchMethod<&ILumaroThumbnail::ShowNowPlaying>(L"ShowNowPlaying", 1027),
    DispatchMethod<&ILumaroThumbnail::AddClassFilter>(L"AddClassFilter", 1028),
    DispatchMethod<&ILumaroThumbnail::RemoveClassFilter>(L"RemoveClassFilter", 1029),
    DispatchMethod<&ILumaroThumbnail::ClearClassFilter>(L"ClearClassFilter", 1030),
};
inline constexpr auto LumaroThumbnailDispatch = JoinDispatchTables(LumaroControlDispatch, LumaroThumbnailMembers);

// The thumbnail grid's grouping by properties.
struct ILumaroThumbnail2 : ILumaroThumbnail {
    using Base = ILumaroThumbnail;
    // Needs its own IID for the same reason as ILumaroList2. The two share a method name and id
    // 907 but have no common base beyond ILumaroControl.
    static constexpr GUID Iid = MakeGuid("4EC500F0-F40C-4E27-8B29-8A2796D3F5A8");

    virtual HRESULT SetGroupingProperties(BSTR bstrProperties) = 0;
};

inline constexpr DispatchEntry LumaroThumbnail2Members[] = {
    DispatchMethod<&ILumaroThumbnail2::SetGroupingProperties>(L"SetGroupingProperties", 907),
};
// Three parts give 15 + 38 + 1 = 54 entries, one more than LumaroThumbnailDispatch.
inline constexpr auto LumaroThumbnail2Dispatch =
    JoinDispatchTables(LumaroControlDispatch, LumaroThumbnailMembers, LumaroThumbnail2Members);

// The selector strip.
struct ILumaroSelector : ILumaroControl {
    using Base = ILumaroControl;
    static constexpr GUID Iid = MakeGuid("111FC6F7-8CD8-4A6A-BB9B-64FEF4DD41C5");

    virtual HRESULT BindColumn(BSTR bstrProperty, BSTR bstrFormat, ListStringFormat lsf) = 0;
    virtual HRESULT BindColumnAlt(BSTR bstrProperty, BSTR bstrFormat, ListStringFormat lsf) = 0;
    virtual HRESULT BindData(IDispatch* pdisp) = 0;
    virtual HRESULT UnbindData() = 0;
    virtual HRESULT GetBoundData(IDispatch** ppdisp) = 0;
    // Text, data and the returned index are all there is: the group, class, overlay and sort
    // arguments of the list control's AddItem are absent. A script call with the longer argument
    // list does not fit this method.
    virtual HRESULT AddItem(BSTR bstrText, VARIANT data, LONG* piitem) = 0;
    virtual HRESULT InsertItemAt(BSTR bstrText, VARIANT data, LONG iitem) = 0;
    virtual HRESULT RemoveItemAt(LONG iitem) = 0;
    virtual HRESULT SetItemAt(BSTR bstrText, VARIANT data, LONG iitem) = 0;
    virtual HRESULT SetItemRes(BSTR bstrRes, LONG iitem) = 0;
    virtual HRESULT SetItemImage(BSTR bstrImage, LONG iitem) = 0;
    virtual HRESULT GetItemData(LONG iitem, VARIANT* pvar) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT GetSelectStateStart(LONG* piStart) = 0;
    virtual HRESULT GetSelectStateSelect(LONG* piSelect) = 0;
    virtual HRESULT SetSelectState(LONG iStart, LONG iSelect) = 0;
    virtual HRESULT GetDataIndex(LONG item, LONG* pindex) = 0;
    virtual HRESULT GetDataDisplayIndex(LONG item, LONG* pindex) = 0;
    virtual HRESULT GetCount(LONG* pcount) = 0;
    // Paging takes no amount and returns no position. A script that needs to know where it landed
    // has to read the selection state afterwards.
    virtual HRESULT PageUp() = 0;
    virtual HRESULT PageDown() = 0;
    virtual HRESULT SetSrcEmpty(BSTR bstr) = 0;
    virtual HRESULT ShowNowPlaying() = 0;
};

// With no BindGroup in this interface, AddItem takes 1000, the id that means BindGroup on the list
// and the thumbnail grid. The binding ids 900 to 904 do agree with those two tables.
inline constexpr DispatchEntry LumaroSelectorMembers[] = {
    DispatchMethod<&ILumaroSelector::BindColumn>(L"BindColumn", 900),
    DispatchMethod<&ILumaroSelector::BindColumnAlt>(L"BindColumnAlt", 901),
    DispatchMethod<&ILumaroSelector::BindData>(L"BindData", 902),
    DispatchMethod<&ILumaroSelector::UnbindData>(L"UnbindData", 903),
    DispatchMethod<&ILumaroSelector::GetBoundData>(L"GetBoundData", 904),
    DispatchMethod<&ILumaroSelector::AddItem>(L"AddItem", 1000),
    DispatchMethod<&ILumaroSelector::InsertItemAt>(L"InsertItemAt", 1001),
    DispatchMethod<&ILumaroSelector::RemoveItemAt>(L"RemoveItemAt", 1002),
    DispatchMethod<&ILumaroSelector::SetItemAt>(L"SetItemAt", 1003),
    DispatchMethod<&ILumaroSelector::SetItemRes>(L"SetItemRes", 1004),
    DispatchMethod<&ILumaroSelector::SetItemImage>(L"SetItemImage", 1005),
    DispatchMethod<&ILumaroSelector::GetItemData>(L"GetItemData", 1006),
    DispatchMethod<&ILumaroSelector::Reset>(L"Reset", 1007),
    DispatchMethod<&ILumaroSelector::GetSelectStateStart>(L"GetSelectStateStart", 1008),
    DispatchMethod<&ILumaroSelector::GetSelectStateSelect>(L"GetSelectStateSelect", 1009),
    DispatchMethod<&ILumaroSelector::SetSelectState>(L"SetSelectState", 1010),
    DispatchMethod<&ILumaroSelector::GetDataIndex>(L"GetDataIndex", 1011),
    DispatchMethod<&ILumaroSelector::GetDataDisplayIndex>(L"GetDataDisplayIndex", 1012),
    DispatchMethod<&ILumaroSelector::GetCount>(L"GetCount", 1013),
    DispatchMethod<&ILumaroSelector::PageUp>(L"PageUp", 1014),
    DispatchMethod<&ILumaroSelector::PageDown>(L"PageDown", 1015),
    DispatchMethod<&ILumaroSelector::SetSrcEmpty>(L"SetSrcEmpty", 1016),
    DispatchMethod<&ILumaroSelector::ShowNowPlaying>(L"ShowNowPlaying", 1017),
};
inline constexpr auto LumaroSelectorDispatch = JoinDispatchTables(LumaroControlDispatch, LumaroSelectorMembers);

// The menu control.
struct ILumaroMenu : ILumaroControl {
    using Base = ILumaroControl;
    static constexpr GUID Iid = MakeGuid("37320ABC-0E4C-46A8-8CCB-76AA2DFD7678");

    // Selection can be set by number or, through SetSelectionById, by the item's id string, but it
    // is read back as a number. GetItemId turns that number into an id, which suits a script that
    // has to find the item again after the order changes.
    virtual HRESULT SetSelection(LONG s) = 0;
    virtual HRESULT GetSelection(LONG* ps) = 0;
    virtual HRESULT SetSelectionById(BSTR bstrId) = 0;
    virtual HRESULT GetItemId(LONG s, BSTR* pbstrId) = 0;
    virtual HRESULT GetItemText(LONG s, BSTR* pbstrText) = 0;
    virtual HRESULT GetCount(LONG* pcount) = 0;
    // The methods that change an item, from here to EnableItem, name it by id string and not by
    // position, so they do not depend on the present order of the menu.
    virtual HRESULT SetItemText(BSTR bstrId, BSTR bstrText) = 0;
    virtual HRESULT ShowItemIcon(BSTR bstrId, VARIANT_BOOL f) = 0;
    virtual HRESULT ShowItemIcon2(BSTR bstrId, VARIANT_BOOL f) = 0;
    virtual HRESULT EnableItem(BSTR bstrId, VARIANT_BOOL f) = 0;
    // The raw methods mirror GetItemId, GetItemText and GetCount with the same signatures. There
    // are two counts, so a loop should take its bound and its lookups from the same set:
    // GetRawCount with GetRawItemId, GetCount with GetItemId.
    virtual HRESULT GetRawItemId(LONG s, BSTR* pbstrId) = 0;
    virtual HRESULT GetRawItemText(LONG s, BSTR* pbstrText) = 0;
    virtual HRESULT GetRawCount(LONG* pcount) = 0;
    // Names the item by id and gives a number as its target, whereas the list control's MoveItem
    // takes a position and an up or down flag.
    virtual HRESULT MoveItem(BSTR bstrId, LONG iitem) = 0;
    // The flag has the opposite sense to EnableItem: true hides the item here, while true enables
    // it there.
    virtual HRESULT CustomHideItem(BSTR bstrId, VARIANT_BOOL fHidden) = 0;
};

inline constexpr DispatchEntry LumaroMenuMembers[] = {
    DispatchMethod<&ILumaroMenu::SetSelection>(L"SetSelection", 1000),
    DispatchMethod<&ILumaroMenu::GetSelection>(L"GetSelection", 1001),
    DispatchMethod<&ILumaroMenu::SetSelectionById>(L"SetSelectionById", 1002),
    DispatchMethod<&ILumaroMenu::GetItemId>(L"GetItemId", 1003),
    DispatchMethod<&ILumaroMenu::GetItemText>(L"GetItemText", 1004),
    DispatchMethod<&ILumaroMenu::GetCount>(L"GetCount", 1005),
    DispatchMethod<&ILumaroMenu::SetItemText>(L"SetItemText", 1006),
    DispatchMethod<&ILumaroMenu::ShowItemIcon>(L"ShowItemIcon", 1007),
    DispatchMethod<&ILumaroMenu::ShowItemIcon2>(L"ShowItemIcon2", 1008),
    DispatchMethod<&ILumaroMenu::EnableItem>(L"EnableItem", 1009),
    DispatchMethod<&ILumaroMenu::GetRawItemId>(L"GetRawItemId", 1010),
    DispatchMethod<&ILumaroMenu::GetRawItemText>(L"GetRawItemText", 1011),
    DispatchMethod<&ILumaroMenu::GetRawCount>(L"GetRawCount", 1012),
    DispatchMethod<&ILumaroMenu::MoveItem>(L"MoveItem", 1013),
    DispatchMethod<&ILumaroMenu::CustomHideItem>(L"CustomHideItem", 1014),
};
inline constexpr auto LumaroMenuDispatch = JoinDispatchTables(LumaroControlDispatch, LumaroMenuMembers);

// A programme guide; no control class answers it.
struct ILumaroEPG : ILumaroControl {
    using Base = ILumaroControl;
    static constexpr GUID Iid = MakeGuid("668A06C8-7004-4DBB-AEF4-972C1390E349");

    virtual HRESULT GetSelectStateChannelStart(LONG* piChannelStart) = 0;
    virtual HRESULT GetSelectStateChannelSelect(LONG* piChannelSelect) = 0;
    virtual HRESULT GetSelectStateSelect(LONG* piSelect) = 0;
    // A DATE is a double that counts days from 30 December 1899, with the time of day as the
    // fraction. The value 1.5 is therefore noon on 31 December 1899.
    virtual HRESULT GetSelectStateStart(DATE* pdtStart) = 0;
    // Sets in one call what the four getters return separately. The three LONG arguments can be
    // swapped without a compile error, so their order matters: first channel, selected channel,
    // selected item, then the start time.
    virtual HRESULT SetSelectState(LONG iChannelStart, LONG iChannelSelect, LONG iSelect, DATE dtStart) = 0;
    virtual HRESULT PageUp() = 0;
    virtual HRESULT PageDown() = 0;
    virtual HRESULT Home(BSTR bstrEPGChId) = 0;
    virtual HRESULT JumpToDay(LONG nDay) = 0;
    virtual HRESULT EnableButtons(BSTR bstrIds) = 0;
    virtual HRESULT SetButtonTooltip(BSTR bstrId, BSTR bstrTooltip) = 0;
    virtual HRESULT GetPaneButtonPressed(BSTR* pbstrId) = 0;
};

// GetSelectStateSelect comes before GetSelectStateStart, at 1002 and 1003, and the latter yields a
// date here and not an index as on the list controls.
inline constexpr DispatchEntry LumaroEPGMembers[] = {
    DispatchMethod<&ILumaroEPG::GetSelectStateChannelStart>(L"GetSelectStateChannelStart", 1000),
    DispatchMethod<&ILumaroEPG::GetSelectStateChannelSelect>(L"GetSelectStateChannelSelect", 1001),
    DispatchMethod<&ILumaroEPG::GetSelectStateSelect>(L"GetSelectStateSelect", 1002),
    DispatchMethod<&ILumaroEPG::GetSelectStateStart>(L"GetSelectStateStart", 1003),
    DispatchMethod<&ILumaroEPG::SetSelectState>(L"SetSelectState", 1004),
    DispatchMethod<&ILumaroEPG::PageUp>(L"PageUp", 1005),
    DispatchMethod<&ILumaroEPG::PageDown>(L"PageDown", 1006),
    DispatchMethod<&ILumaroEPG::Home>(L"Home", 1007),
    DispatchMethod<&ILumaroEPG::JumpToDay>(L"JumpToDay", 1008),
    DispatchMethod<&ILumaroEPG::EnableButtons>(L"EnableButtons", 1009),
    DispatchMethod<&ILumaroEPG::SetButtonTooltip>(L"SetButtonTooltip", 1010),
    DispatchMethod<&ILumaroEPG::GetPaneButtonPressed>(L"GetPaneButtonPressed", 1011),
};
inline constexpr auto LumaroEPGDispatch = JoinDispatchTables(LumaroControlDispatch, LumaroEPGMembers);

// A programme guide list; no control class answers it.
struct ILumaroEPGList : ILumaroControl {
    using Base = ILumaroControl;
    static constexpr GUID Iid = MakeGuid("EEE8E061-1FAC-4383-8AA3-8EC695A527FC");

    virtual HRESULT GetSelectStateSelect(LONG* piSelect) = 0;
    // The start is a LONG here, while the method of the same name in ILumaroEPG returns a DATE.
    virtual HRESULT GetSelectStateStart(LONG* pdiStart) = 0;
    // Takes the start first and the selection second, the reverse of the order in which the two
    // getters are declared. Both are LONG, so the compiler does not catch a swap.
    virtual HRESULT SetSelectState(LONG iStart, LONG ilSelect) = 0;
    virtual HRESULT EnableButtons(BSTR bstrIds) = 0;
    virtual HRESULT SetButtonTooltip(BSTR bstrId, BSTR bstrTooltip) = 0;
    virtual HRESULT GetPaneButtonPressed(BSTR* pbstrId) = 0;
};

// The button methods have the ids 1003 to 1005 here but 1009 to 1011 in LumaroEPGMembers, so even
// these two tables share names and not ids.
inline constexpr DispatchEntry LumaroEPGListMembers[] = {
    DispatchMethod<&ILumaroEPGList::GetSelectStateSelect>(L"GetSelectStateSelect", 1000),
    DispatchMethod<&ILumaroEPGList::GetSelectStateStart>(L"GetSelectStateStart", 1001),
    DispatchMethod<&ILumaroEPGList::SetSelectState>(L"SetSelectState", 1002),
    DispatchMethod<&ILumaroEPGList::EnableButtons>(L"EnableButtons", 1003),
    DispatchMethod<&ILumaroEPGList::SetButtonTooltip>(L"SetButtonTooltip", 1004),
    DispatchMethod<&ILumaroEPGList::GetPaneButtonPressed>(L"GetPaneButtonPressed", 1005),
};
// Joins six own entries to the 15 common ones, 21 in all.
inline constexpr auto LumaroEPGListDispatch = JoinDispatchTables(LumaroControlDispatch, LumaroEPGListMembers);
