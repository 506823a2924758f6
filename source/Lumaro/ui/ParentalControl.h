#pragma once
// Parental control (ILumaroParentalControl): the household's restrictions, kept in one
// property bag stored machine-wide and encrypted under the product key's value
// "ParentalControl", loaded when the object is made. A matching password unlocks
// everything for kUnlockMilliseconds of Tick time; a second unlock starts the time again.
//
// Bag entries: "Movie" and "TV" (texts, default "G" and "TV-Y7"), "BlockMovie",
// "BlockTV", "BlockDeletion" and "DisableSettingsChange" (VT_BOOL, default false) and
// "Password" (a salted hash, see PasswordHash.h; empty or absent means no password). An
// entry of another type reads as its default.
//
// Puts store the value and save the whole bag. While a password is stored and the
// control is locked they change nothing and return E_ACCESSDENIED. A save that fails
// (only an elevated process may write the machine-wide value) is silent: this object
// keeps the new value, the stored one stays. Gets and puts return E_UNEXPECTED only when
// no bag could be made; null out-pointers give E_POINTER.
//
// The object is embedded in its owner (the page engine): AddRef and Release answer 0
// and never free it. It belongs to the interface thread and has no lock.
#include "idl/LumaroParentalControl.h"
#include "idl/LumaroPropertyBag.h"
#include "platform/com/ComObject.h"

#include <string>

class ParentalControl final : public ComObject<DispatchImpl<ILumaroParentalControl, LumaroParentalControlDispatch>> {
public:
    static constexpr LONG kUnlockMilliseconds = 7200000;

    ParentalControl();

    ULONG AddRef() override { return 0; }
    ULONG Release() override { return 0; }

    // True and unlocked (again) for kUnlockMilliseconds when the password matches: a
    // null text never does, an empty one only while no password is stored. Otherwise
    // false, and the lock state stays as it was.
    HRESULT UnlockControl(BSTR bstrPassword, VARIANT_BOOL* pf) override;
    // When bstrPassword matches, stores a hash of bstrPasswordNew (an empty new text
    // stores the empty text: no password), saves and answers true; else false and
    // nothing changes. It does not unlock. E_OUTOFMEMORY when the hash cannot be made.
    HRESULT ChangePassword(BSTR bstrPassword, BSTR bstrPasswordNew, VARIANT_BOOL* pf) override;
    // A put stores any text unchanged.
    HRESULT get_ratingMovie(BSTR* pbstrRating) override;
    HRESULT put_ratingMovie(BSTR bstrRating) override;
    HRESULT get_ratingTV(BSTR* pbstrRating) override;
    HRESULT put_ratingTV(BSTR bstrRating) override;
    HRESULT get_disableSettingsChange(VARIANT_BOOL* pf) override;
    HRESULT put_disableSettingsChange(VARIANT_BOOL f) override;
    HRESULT get_blockMovie(VARIANT_BOOL* pf) override;
    HRESULT put_blockMovie(VARIANT_BOOL f) override;
    HRESULT get_blockTV(VARIANT_BOOL* pf) override;
    HRESULT put_blockTV(VARIANT_BOOL f) override;
    HRESULT get_disableDeletion(VARIANT_BOOL* pf) override;
    HRESULT put_disableDeletion(VARIANT_BOOL f) override;
    // True when the process may write the machine-wide value (IsUserAdminOrElevated).
    HRESULT CanMakeChanges(VARIANT_BOOL* pf) override;

    // What the engine's ILumaroOSD parental methods answer. While unlocked every action
    // and rating is allowed; otherwise deleting and changing settings follow
    // "BlockDeletion" and "DisableSettingsChange", ratings IsRatingBlocked.
    HRESULT IsDeleteAllowed(VARIANT_BOOL* pf);
    HRESULT IsSettingsChangeAllowed(VARIANT_BOOL* pf);
    HRESULT IsMediaRatingAllowed(BSTR bstrRating, VARIANT_BOOL* pf);
    HRESULT IsUnlocked(VARIANT_BOOL* pf);
    // True when a non-empty password hash is stored.
    HRESULT IsPasswordProtected(VARIANT_BOOL* pf);
    // Locks at once.
    HRESULT Lock();
    // The DVD parental level of the "Movie" setting (DvdParentalLevel), or -1 while
    // unlocked or while "BlockMovie" is clear.
    LONG GetDvdParentalLevel();
    // Lowers the unlock countdown by elapsed milliseconds, not below 0 (locked).
    void Tick(DWORD elapsed);

private:
    bool Unlocked() const { return unlockCountdown_ > 0; }
    // The value of entry name; VT_EMPTY when there is none.
    Variant Setting(const wchar_t* name);
    // The text of entry name, or fallback when it is absent or not a text.
    std::wstring Text(const wchar_t* name, const wchar_t* fallback);
    // The entry name when it is a VT_BOOL, else false.
    bool Flag(const wchar_t* name);
    std::wstring StoredPasswordHash();
    bool PasswordMatches(BSTR entered);
    HRESULT GetText(const wchar_t* name, const wchar_t* fallback, BSTR* out);
    HRESULT GetFlag(const wchar_t* name, VARIANT_BOOL* out);
    // Stores value as entry name and saves the bag, unless locked by a password.
    HRESULT Put(const wchar_t* name, const Variant& value);
    void Save();

    ComPtr<ILumaroPropertyBag> settings_;
    LONG unlockCountdown_ = 0;
};
