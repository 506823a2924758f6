/*
 * Exposes the restrictions to scripts as six read-write properties and three methods.
 * LumaroParentalControlDispatch maps a name and the kind of access, read or write, to the getter
 * or setter; pages get the object from ILumaroOSD::GetParentalControl.
 */
#pragma once
// The household's restrictions as scripts change them (type library LumaroUIExt): the
// highest allowed movie and TV ratings, whether each is enforced, whether deleting and
// changing settings are allowed, and the password that unlocks everything for a while.
#include "platform/com/DispatchTable.h"

struct ILumaroParentalControl : IDispatch {
    static constexpr GUID Iid = MakeGuid("91228465-2690-48DD-ADF4-991FCA412FEA");

    virtual HRESULT UnlockControl(BSTR bstrPassword, VARIANT_BOOL* pf) = 0;
    // The current password comes first and the new one second; both are BSTR, so a swap compiles.
    // The outcome is in *pf, separate from the HRESULT, so a caller has to look at both.
    virtual HRESULT ChangePassword(BSTR bstrPassword, BSTR bstrPasswordNew, VARIANT_BOOL* pf) = 0;
    virtual HRESULT get_ratingMovie(BSTR* pbstrRating) = 0;
    virtual HRESULT put_ratingMovie(BSTR bstrRating) = 0;
    virtual HRESULT get_ratingTV(BSTR* pbstrRating) = 0;
    virtual HRESULT put_ratingTV(BSTR bstrRating) = 0;
    virtual HRESULT get_disableSettingsChange(VARIANT_BOOL* pf) = 0;
    virtual HRESULT put_disableSettingsChange(VARIANT_BOOL f) = 0;
    virtual HRESULT get_blockMovie(VARIANT_BOOL* pf) = 0;
    virtual HRESULT put_blockMovie(VARIANT_BOOL f) = 0;
    virtual HRESULT get_blockTV(VARIANT_BOOL* pf) = 0;
    virtual HRESULT put_blockTV(VARIANT_BOOL f) = 0;
    virtual HRESULT get_disableDeletion(VARIANT_BOOL* pf) = 0;
    virtual HRESULT put_disableDeletion(VARIANT_BOOL f) = 0;
    // Lets a script ask beforehand; the put_ methods have no flag to report through, just their
    // HRESULT.
    virtual HRESULT CanMakeChanges(VARIANT_BOOL* pf) = 0;
};

// A property's getter and setter share name and id, as COM automation expects, and differ in the
// kind of access. Hence 15 methods need just nine ids: CanMakeChanges is the 15th method but has
// id 9. Give both entries of a pair the same number.
inline constexpr DispatchEntry LumaroParentalControlDispatch[] = {
    DispatchMethod<&ILumaroParentalControl::UnlockControl>(L"UnlockControl", 1),
    DispatchMethod<&ILumaroParentalControl::ChangePassword>(L"ChangePassword", 2),
    DispatchPropertyGet<&ILumaroParentalControl::get_ratingMovie>(L"ratingMovie", 3),
    DispatchPropertyPut<&ILumaroParentalControl::put_ratingMovie>(L"ratingMovie", 3),
    DispatchPropertyGet<&ILumaroParentalControl::get_ratingTV>(L"ratingTV", 4),
    DispatchPropertyPut<&ILumaroParentalControl::put_ratingTV>(L"ratingTV", 4),
    DispatchPropertyGet<&ILumaroParentalControl::get_disableSettingsChange>(L"disableSettingsChange", 5),
    DispatchPropertyPut<&ILumaroParentalControl::put_disableSettingsChange>(L"disableSettingsChange", 5),
    DispatchPropertyGet<&ILumaroParentalControl::get_blockMovie>(L"blockMovie", 6),
    DispatchPropertyPut<&ILumaroParentalControl::put_blockMovie>(L"blockMovie", 6),
    DispatchPropertyGet<&ILumaroParentalControl::get_blockTV>(L"blockTV", 7),
    DispatchPropertyPut<&ILumaroParentalControl::put_blockTV>(L"blockTV", 7),
    DispatchPropertyGet<&ILumaroParentalControl::get_disableDeletion>(L"disableDeletion", 8),
    DispatchPropertyPut<&ILumaroParentalControl::put_disableDeletion>(L"disableDeletion", 8),
    DispatchMethod<&ILumaroParentalControl::CanMakeChanges>(L"CanMakeChanges", 9),
};
