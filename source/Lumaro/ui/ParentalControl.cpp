/*
 * Answers the parental questions from one property bag, loaded by the constructor, and an unlock
 * countdown. Reads pass through Setting, which Text and Flag narrow to one type with a default.
 * Restriction puts pass through Put, which checks the lock, changes the bag and saves it whole;
 * ChangePassword relies on the old password instead. The permission methods combine the entries
 * with the countdown that UnlockControl sets, Lock clears and Tick runs down.
 */
#include "Lumaro/ui/ParentalControl.h"

#include "Lumaro/ui/ParentalRatings.h"
#include "common/PropertyBagStore.h"
#include "common/Settings.h"
#include "common/SystemQueries.h"
#include "common/TraceLog.h"
#include "platform/com/Bstr.h"
#include "platform/crypto/PasswordHash.h"

namespace {

constexpr const wchar_t* kSettingsValue = L"ParentalControl";
// The getters and the permission checks share these defaults, so the limit a getter shows is the
// one applied.
constexpr const wchar_t* kDefaultMovieRating = L"G";
constexpr const wchar_t* kDefaultTvRating = L"TV-Y7";

// VARIANT_TRUE is -1, so a plain cast of true, which gives 1, would not compare equal to it.
VARIANT_BOOL ToVariantBool(bool value)
{
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

HRESULT Answer(bool value, VARIANT_BOOL* pf)
{
    if (!pf)
        return E_POINTER;
    *pf = ToVariantBool(value);
    return S_OK;
}

} // namespace

ParentalControl::ParentalControl()
{
    // The result is not looked at: if settings_ stays null, the gets and puts report it, while
    // Text and Flag fall back to their defaults.
    PropertyBagStore::LoadProtected(Settings::ProductKey, kSettingsValue, false, &settings_);
}

Variant ParentalControl::Setting(const wchar_t* name)
{
    Variant value;
    if (settings_)
        settings_->GetPropertyByName(Bstr(name).Get(), &value);
    return value;
}

std::wstring ParentalControl::Text(const wchar_t* name, const wchar_t* fallback)
{
    const Variant value = Setting(name);
    // A stored empty text is still a VT_BSTR and comes back as it is; fallback replaces only an
    // absent entry or one of another type.
    return value.vt == VT_BSTR ? std::wstring(BstrView(value.bstrVal)) : fallback;
}

bool ParentalControl::Flag(const wchar_t* name)
{
    const Variant value = Setting(name);
    return value.vt == VT_BOOL && value.boolVal != VARIANT_FALSE;
}

std::wstring ParentalControl::StoredPasswordHash()
{
    return Text(L"Password", L"");
}

bool ParentalControl::PasswordMatches(BSTR entered)
{
    // SysStringLen gives 0 for null, so without this test a null text would pass as the empty
    // password below.
    if (!entered)
        return false;
    const std::wstring hash = StoredPasswordHash();
    // If either side is empty, both must be. PasswordMatchesHash therefore runs only with a
    // non-empty text and a non-empty hash.
    if (hash.empty() || SysStringLen(entered) == 0)
        return hash.empty() && SysStringLen(entered) == 0;
    return PasswordMatchesHash(BstrView(entered), hash);
}

HRESULT ParentalControl::GetText(const wchar_t* name, const wchar_t* fallback, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!settings_)
        return E_UNEXPECTED;
    return Bstr(Text(name, fallback)).CopyTo(out);
}

HRESULT ParentalControl::GetFlag(const wchar_t* name, VARIANT_BOOL* out)
{
    if (!out)
        return E_POINTER;
    if (!settings_)
        return E_UNEXPECTED;
    *out = ToVariantBool(Flag(name));
    return S_OK;
}

HRESULT ParentalControl::Put(const wchar_t* name, const Variant& value)
{
    if (!settings_)
        return E_UNEXPECTED;
    // With no hash stored the lock state does not matter, so the entries can be changed without
    // calling UnlockControl first.
    if (!Unlocked() && !StoredPasswordHash().empty())
        return E_ACCESSDENIED;
    HRESULT hr = settings_->SetPropertyByName(Bstr(name).Get(), value);
    if (SUCCEEDED(hr))
        Save();
    return hr;
}

void ParentalControl::Save()
{
    PropertyBagStore::SaveProtected(Settings::ProductKey, kSettingsValue, false, settings_.Get());
}

HRESULT ParentalControl::UnlockControl(BSTR bstrPassword, VARIANT_BOOL* pf)
{
    if (!pf)
        return E_POINTER;
    const bool matches = PasswordMatches(bstrPassword);
    // The countdown is set, not added to, so repeated unlocks never leave more than 7200000 ms,
    // which is two hours.
    if (matches)
        unlockCountdown_ = kUnlockMilliseconds;
    *pf = ToVariantBool(matches);
    return S_OK;
}

HRESULT ParentalControl::ChangePassword(BSTR bstrPassword, BSTR bstrPasswordNew, VARIANT_BOOL* pf)
{
    if (!pf)
        return E_POINTER;
    *pf = VARIANT_FALSE;
    if (!settings_)
        return E_UNEXPECTED;
    // A wrong password is not a failure code: the caller has to read pf to tell it from success.
    if (!PasswordMatches(bstrPassword))
        return S_OK;
    std::wstring stored;
    // A null new password has length 0 as well, so it skips the hashing and removes the password
    // just as an empty one does.
    if (SysStringLen(bstrPasswordNew) != 0 && !HashPassword(BstrView(bstrPasswordNew), stored)) {
        GetTraceLog().Error(E_OUTOFMEMORY, L"Parental control password not hashed");
        return E_OUTOFMEMORY;
    }
    // Written to the bag directly because Put would refuse while the control is locked, although
    // the old password has just been matched.
    HRESULT hr = settings_->SetPropertyByName(Bstr(L"Password").Get(), Variant(stored));
    if (FAILED(hr))
        return hr;
    Save();
    *pf = VARIANT_TRUE;
    return S_OK;
}

HRESULT ParentalControl::get_ratingMovie(BSTR* pbstrRating)
{
    return GetText(L"Movie", kDefaultMovieRating, pbstrRating);
}

HRESULT ParentalControl::put_ratingMovie(BSTR bstrRating)
{
    return Put(L"Movie", Variant(BstrView(bstrRating)));
}

HRESULT ParentalControl::get_ratingTV(BSTR* pbstrRating)
{
    return GetText(L"TV", kDefaultTvRating, pbstrRating);
}

HRESULT ParentalControl::put_ratingTV(BSTR bstrRating)
{
    return Put(L"TV", Variant(BstrView(bstrRating)));
}

HRESULT ParentalControl::get_disableSettingsChange(VARIANT_BOOL* pf)
{
    return GetFlag(L"DisableSettingsChange", pf);
}

HRESULT ParentalControl::put_disableSettingsChange(VARIANT_BOOL f)
{
    // Comparing with VARIANT_FALSE makes any nonzero value, such as 1, count as set.
    return Put(L"DisableSettingsChange", Variant(f != VARIANT_FALSE));
}

HRESULT ParentalControl::get_blockMovie(VARIANT_BOOL* pf)
{
    return GetFlag(L"BlockMovie", pf);
}

HRESULT ParentalControl::put_blockMovie(VARIANT_BOOL f)
{
    return Put(L"BlockMovie", Variant(f != VARIANT_FALSE));
}

HRESULT ParentalControl::get_blockTV(VARIANT_BOOL* pf)
{
    return GetFlag(L"BlockTV", pf);
}

HRESULT ParentalControl::put_blockTV(VARIANT_BOOL f)
{
    return Put(L"BlockTV", Variant(f != VARIANT_FALSE));
}

HRESULT ParentalControl::get_disableDeletion(VARIANT_BOOL* pf)
{
    // The entry name differs from the property's name. The put and IsDeleteAllowed use the same
    // entry, so all three must change together.
    return GetFlag(L"BlockDeletion", pf);
}

HRESULT ParentalControl::put_disableDeletion(VARIANT_BOOL f)
{
    return Put(L"BlockDeletion", Variant(f != VARIANT_FALSE));
}

HRESULT ParentalControl::CanMakeChanges(VARIANT_BOOL* pf)
{
    return Answer(IsUserAdminOrElevated() != FALSE, pf);
}

HRESULT ParentalControl::IsDeleteAllowed(VARIANT_BOOL* pf)
{
    return Answer(Unlocked() || !Flag(L"BlockDeletion"), pf);
}

HRESULT ParentalControl::IsSettingsChangeAllowed(VARIANT_BOOL* pf)
{
    return Answer(Unlocked() || !Flag(L"DisableSettingsChange"), pf);
}

HRESULT ParentalControl::IsMediaRatingAllowed(BSTR bstrRating, VARIANT_BOOL* pf)
{
    if (Unlocked())
        return Answer(true, pf);
    // RatingLimits holds only views, so both texts need locals that live until IsRatingBlocked
    // returns. With "BlockTV" set and no "TV" entry the limit is TV-Y7, grade 1: TV-PG, grade 4,
    // is refused and TV-Y, grade 0, is allowed.
    const std::wstring movie = Text(L"Movie", kDefaultMovieRating);
    const std::wstring tv = Text(L"TV", kDefaultTvRating);
    const RatingLimits limits{movie, tv, Flag(L"BlockMovie"), Flag(L"BlockTV")};
    return Answer(!IsRatingBlocked(BstrView(bstrRating), limits), pf);
}

HRESULT ParentalControl::IsUnlocked(VARIANT_BOOL* pf)
{
    return Answer(Unlocked(), pf);
}

HRESULT ParentalControl::IsPasswordProtected(VARIANT_BOOL* pf)
{
    return Answer(!StoredPasswordHash().empty(), pf);
}

HRESULT ParentalControl::Lock()
{
    unlockCountdown_ = 0;
    return S_OK;
}

LONG ParentalControl::GetDvdParentalLevel()
{
    if (Unlocked() || !Flag(L"BlockMovie"))
        return -1;
    // With "BlockMovie" set and no "Movie" entry, the default "G" gives level 1.
    return DvdParentalLevel(Text(L"Movie", kDefaultMovieRating));
}

void ParentalControl::Tick(DWORD elapsed)
{
    // The countdown is never negative, so the cast keeps its value. Comparing before subtracting
    // prevents an unsigned wrap: 10 ms left and 16 elapsed give 0.
    const auto remaining = static_cast<DWORD>(unlockCountdown_);
    unlockCountdown_ = elapsed >= remaining ? 0 : static_cast<LONG>(remaining - elapsed);
}
