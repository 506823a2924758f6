/*
 * Exercises ParentalControl through its COM-style calls: judging ratings, the DVD level,
 * passwords, the timed unlock and what reaches the protected store. Small helpers turn HRESULT,
 * BSTR and VARIANT_BOOL results into plain values, and Describe folds the settings into one line
 * so that a single comparison covers them together. Settings live both in a control object and in
 * the store, so tests that care about the store build a second control and compare what it
 * reports. Order matters throughout: once a password is set, puts succeed only while the control
 * is unlocked, so limits are set up first. What gets saved depends on the account, and some
 * expectations therefore branch on whether the process runs as root.
 */
#include "Lumaro/ui/ParentalControl.h"

#include "Lumaro/library/folders/MachineComponent.h"
#include "common/PropertyBag.h"
#include "common/PropertyBagStore.h"
#include "common/Settings.h"
#include "platform/com/Bstr.h"
#include "platform/com/ClassFactory.h"
#include "platform/fs/IsolatedFolders.h"
#include "support/ChildBody.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>

namespace {

// A BSTR of text, or a null BSTR for nullptr.
Bstr Text(const wchar_t* text)
{
    return text ? Bstr(text) : Bstr();
}

// Folds a failed call and an answer of VARIANT_FALSE into the same false, so an expected false
// does not tell the two apart. The member pointer lets one helper serve both the property getters
// and the Is/Can queries.
bool Ask(ParentalControl& control, HRESULT (ParentalControl::*query)(VARIANT_BOOL*))
{
    VARIANT_BOOL answer = VARIANT_FALSE;
    return (control.*query)(&answer) == S_OK && answer != VARIANT_FALSE;
}

// The temporary from Text lives until the end of the full expression, so the raw BSTR stays valid
// for the whole call. A nullptr rating reaches the control as a null BSTR.
bool RatingAllowed(ParentalControl& control, const wchar_t* rating)
{
    VARIANT_BOOL allowed = VARIANT_FALSE;
    return control.IsMediaRatingAllowed(Text(rating).Get(), &allowed) == S_OK && allowed != VARIANT_FALSE;
}

bool Unlock(ParentalControl& control, const wchar_t* password)
{
    VARIANT_BOOL unlocked = VARIANT_FALSE;
    return control.UnlockControl(Text(password).Get(), &unlocked) == S_OK && unlocked != VARIANT_FALSE;
}

bool ChangePassword(ParentalControl& control, const wchar_t* password, const wchar_t* newPassword)
{
    VARIANT_BOOL changed = VARIANT_FALSE;
    return control.ChangePassword(Text(password).Get(), Text(newPassword).Get(), &changed) == S_OK
        && changed != VARIANT_FALSE;
}

// A failed read gives "?", which none of the expected ratings equals, so the failure shows up in
// the comparison.
std::wstring MovieLimit(ParentalControl& control)
{
    Bstr rating;
    return control.get_ratingMovie(&rating) == S_OK ? std::wstring(rating.view()) : L"?";
}

// Every setting a script reads, in one line.
std::wstring Describe(ParentalControl& control)
{
    Bstr tv;
    control.get_ratingTV(&tv);
    // Describe prints the flags as digits, the movie block before the TV block: "blocks 10" means
    // movies are blocked and TV is not.
    auto flag = [&control](HRESULT (ParentalControl::*get)(VARIANT_BOOL*)) { return Ask(control, get) ? L"1" : L"0"; };
    return L"movie " + MovieLimit(control) + L", tv " + std::wstring(tv.view()) + L", blocks "
        + flag(&ParentalControl::get_blockMovie) + flag(&ParentalControl::get_blockTV) + L", deletion off "
        + flag(&ParentalControl::get_disableDeletion) + L", settings off "
        + flag(&ParentalControl::get_disableSettingsChange);
}

// What a control loaded afresh from the store reports.
std::wstring StoredSettings()
{
    ParentalControl fresh;
    return Describe(fresh);
}

// The stored "Password" entry as the decrypted bag holds it, or "(none)".
std::wstring StoredPassword()
{
    ComPtr<ILumaroPropertyBag> bag;
    PropertyBagStore::LoadProtected(Settings::ProductKey, L"ParentalControl", false, &bag);
    Variant value;
    // Without a bag, or with an entry that is not a string, the result is "(none)". A stored empty
    // string comes back as empty text instead, which lets a test tell a removed password from a
    // missing entry.
    if (bag)
        bag->GetPropertyByName(Bstr(L"Password").Get(), &value);
    return value.vt == VT_BSTR ? std::wstring(BstrView(value.bstrVal)) : L"(none)";
}

// Expects every put to succeed, so call it only on a control that has no password or is unlocked.
// It writes both limits and both blocks, leaving none of these four over from an earlier call.
void SetLimits(ParentalControl& control, const wchar_t* movie, const wchar_t* tv, bool blockMovie, bool blockTV)
{
    EXPECT_EQ(control.put_ratingMovie(Text(movie).Get()), S_OK);
    EXPECT_EQ(control.put_ratingTV(Text(tv).Get()), S_OK);
    EXPECT_EQ(control.put_blockMovie(blockMovie ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    EXPECT_EQ(control.put_blockTV(blockTV ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
}

// Another account (root's child drops to "nobody") changes the movie limit: its own
// object keeps the new value, the stored one stays argument 0.
const test_support::ChildBody kOtherAccountChangesOnlyItsObject(
    "other-account-changes-only-its-parental-object", [](const test_support::ChildArguments& arguments) {
        // The group must go first: after setuid gives up root, setgid would no longer be
        // permitted. Each failing step in this body returns its own code from 10 to 14, so the
        // exit status names the step.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 10;
        // Widening char by char is enough for the plain ASCII ratings passed in.
        const std::wstring stored(arguments.at(0).begin(), arguments.at(0).end());
        ParentalControl control;
        // Confirms that this account can read the stored limit; without that, the final comparison
        // would prove nothing about the store.
        if (MovieLimit(control) != stored)
            return 11;
        if (Ask(control, &ParentalControl::CanMakeChanges))
            return 12;
        // The put reports S_OK although CanMakeChanges has just answered no: the running object
        // takes the value even when it cannot be saved.
        if (control.put_ratingMovie(Bstr(L"NC-17").Get()) != S_OK || MovieLimit(control) != L"NC-17")
            return 13;
        ParentalControl reloaded;
        return MovieLimit(reloaded) == stored ? ChildOk : 14;
    });

// The fixture's folders member is built before SetUp and destroyed after TearDown, so the isolated
// folders outlast the registration. The cookie from registering is what TearDown revokes.
class ParentalControlTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(RegisterMachineComponent(&cookie_), S_OK); }
    void TearDown() override { CoRevokeClassObject(cookie_); }

    static bool IsRoot() { return ::geteuid() == 0; }

    folder_test::IsolatedFolders folders;
    DWORD cookie_ = 0;
};

// The default limits G and TV-Y7 are present but have no effect, because both block flags are off.
// The control also counts as locked here, yet deletion and settings changes are allowed: the lock
// matters only for restrictions that are switched on.
TEST_F(ParentalControlTest, NothingStoredRestrictsNothing)
{
    ParentalControl control;
    EXPECT_EQ(Describe(control), L"movie G, tv TV-Y7, blocks 00, deletion off 0, settings off 0");
    EXPECT_FALSE(Ask(control, &ParentalControl::IsPasswordProtected));
    EXPECT_FALSE(Ask(control, &ParentalControl::IsUnlocked));
    EXPECT_TRUE(Ask(control, &ParentalControl::IsDeleteAllowed));
    EXPECT_TRUE(Ask(control, &ParentalControl::IsSettingsChangeAllowed));
    for (const wchar_t* rating : {L"NC-17", L"TV-MA", L"Unrated", L""})
        EXPECT_TRUE(RatingAllowed(control, rating)) << rating;
    EXPECT_EQ(control.GetDvdParentalLevel(), -1);
    EXPECT_EQ(Ask(control, &ParentalControl::CanMakeChanges), IsRoot());
}

// A rating is held against the limit of its own table, and only if that table is blocked. With
// movies limited to PG and only movies blocked, PG-13 is refused but TV-MA passes.
TEST_F(ParentalControlTest, RatingsAreJudgedByTheTableTheyBelongTo)
{
    struct Case {
        const wchar_t* movie;
        const wchar_t* tv;
        bool blockMovie;
        bool blockTV;
        const wchar_t* rating;
        bool allowed;
    };
    // Case and hyphens do not count: the limit "tvpg" lets TV-PG through. "Unrated" belongs to
    // neither table and is refused as soon as either block is on, while a null rating passes even
    // with both on. A limit outside its table, such as "Unrated" for movies or "none" for TV,
    // refuses no rating of that table, so NC-17 or TV-MA passes.
    const Case cases[] = {
        {L"PG", L"TV-Y7", true, false, L"PG", true},
        {L"PG", L"TV-Y7", true, false, L"G", true},
        {L"PG", L"TV-Y7", true, false, L"PG-13", false},
        {L"PG", L"TV-Y7", true, false, L"pg13", false},
        {L"PG", L"TV-Y7", true, false, L"R", false},
        {L"PG", L"TV-Y7", true, false, L"nc17", false},
        {L"PG", L"TV-Y7", true, false, L"TV-MA", true},
        {L"PG", L"TV-MA", true, true, L"TV-MA", true},
        {L"PG", L"TV-Y7", true, true, L"TVY7FV", false},
        {L"G", L"TV-Y7", false, true, L"TV-PG", false},
        {L"G", L"TV-Y7", false, true, L"TVY", true},
        {L"G", L"TV-Y7", false, true, L"tv-y7", true},
        {L"G", L"TV-Y7", false, true, L"NC-17", true},
        {L"G", L"tvpg", false, true, L"TV-PG", true},
        {L"G", L"TV-Y7", true, false, L"Unrated", false},
        {L"G", L"TV-Y7", false, true, L"Unrated", false},
        {L"G", L"TV-Y7", false, false, L"Unrated", true},
        {L"G", L"TV-Y7", true, true, L"", true},
        {L"G", L"TV-Y7", true, true, nullptr, true},
        {L"Unrated", L"TV-Y7", true, false, L"NC-17", true},
        {L"Unrated", L"TV-Y7", true, false, L"Unrated", false},
        {L"G", L"none", false, true, L"TV-MA", true},
    };
    ParentalControl control;
    for (const Case& c : cases) {
        SetLimits(control, c.movie, c.tv, c.blockMovie, c.blockTV);
        EXPECT_EQ(RatingAllowed(control, c.rating), c.allowed)
            << (c.rating ? c.rating : L"(null)") << " under " << Describe(control);
    }
}

// The level is -1 while movies are not blocked, whatever the limit, and 0 when the limit is no
// movie rating, as with TV-Y. The known ratings map to levels with gaps: G is 1, PG 3, PG-13 4, R
// 6 and NC-17 7.
TEST_F(ParentalControlTest, DvdLevelFollowsTheMovieLimitWhileMoviesAreBlocked)
{
    struct Case {
        bool blockMovie;
        const wchar_t* movie;
        LONG level;
    };
    const Case cases[] = {
        {false, L"R", -1}, {true, L"G", 1},     {true, L"pg", 3},   {true, L"PG-13", 4}, {true, L"PG13", 4},
        {true, L"R", 6},   {true, L"NC-17", 7}, {true, L"nc17", 7}, {true, L"TV-Y", 0},  {true, L"", 0},
    };
    ParentalControl control;
    for (const Case& c : cases) {
        SetLimits(control, c.movie, L"TV-Y7", c.blockMovie, false);
        EXPECT_EQ(control.GetDvdParentalLevel(), c.level) << Describe(control);
    }
}

TEST_F(ParentalControlTest, PasswordsMatchExactlyAndOnlyAMatchChangesTheLock)
{
    // The steps run in order on one control, and each starts from the state the step before left,
    // so rows cannot be reordered or dropped on their own. ChangePassword goes by the old password
    // and not by the lock: the first password is set while the control is locked.
    enum class Action { Unlock, Change, Lock };
    struct Step {
        const char* what;
        Action action;
        const wchar_t* password;
        const wchar_t* newPassword;
        bool result;
        bool unlockedAfter;
        bool protectedAfter;
    };
    const Step steps[] = {
        {"a null password never matches", Action::Unlock, nullptr, nullptr, false, false, false},
        {"the empty one matches while none is set", Action::Unlock, L"", nullptr, true, true, false},
        {"lock", Action::Lock, nullptr, nullptr, true, false, false},
        {"a null old password changes nothing", Action::Change, nullptr, L"s3cret", false, false, false},
        {"a wrong old password changes nothing", Action::Change, L"x", L"s3cret", false, false, false},
        {"setting a password does not unlock", Action::Change, L"", L"s3cret", true, false, true},
        {"the empty text no longer matches", Action::Unlock, L"", nullptr, false, false, true},
        {"case counts", Action::Unlock, L"S3CRET", nullptr, false, false, true},
        {"the password unlocks", Action::Unlock, L"s3cret", nullptr, true, true, true},
        {"a wrong one leaves it unlocked", Action::Unlock, L"wrong", nullptr, false, true, true},
        {"an empty new password removes it", Action::Change, L"s3cret", L"", true, true, false},
        {"the old one is gone", Action::Unlock, L"s3cret", nullptr, false, true, false},
    };
    ParentalControl control;
    for (const Step& step : steps) {
        // Lock gives no yes or no answer, so its row expects this initial true and its HRESULT is
        // checked separately.
        bool result = true;
        if (step.action == Action::Unlock)
            result = Unlock(control, step.password);
        else if (step.action == Action::Change)
            result = ChangePassword(control, step.password, step.newPassword);
        else
            EXPECT_EQ(control.Lock(), S_OK);
        EXPECT_EQ(result, step.result) << step.what;
        // Lock and protection are checked after failed steps too, which shows that a wrong
        // password changes neither.
        EXPECT_EQ(Ask(control, &ParentalControl::IsUnlocked), step.unlockedAfter) << step.what;
        EXPECT_EQ(Ask(control, &ParentalControl::IsPasswordProtected), step.protectedAfter) << step.what;
    }
}

// Time passes only through the milliseconds handed to Tick, so two hours are tested without
// waiting. The restrictions go in before the password, since the puts would be refused afterwards.
TEST_F(ParentalControlTest, AnUnlockLastsTwoHoursOfTicksAndASecondOneStartsThemAgain)
{
    ParentalControl control;
    SetLimits(control, L"PG", L"TV-Y7", true, true);
    ASSERT_EQ(control.put_disableDeletion(VARIANT_TRUE), S_OK);
    ASSERT_EQ(control.put_disableSettingsChange(VARIANT_TRUE), S_OK);
    ASSERT_TRUE(ChangePassword(control, L"", L"pin"));
    // Checks that five answers switch together. R lies above the PG limit, so it passes only while
    // unlocked, and the DVD level moves between 3 for PG and -1 for no restriction.
    auto expectLocked = [&control](bool locked, const char* when) {
        EXPECT_EQ(Ask(control, &ParentalControl::IsUnlocked), !locked) << when;
        EXPECT_EQ(RatingAllowed(control, L"R"), !locked) << when;
        EXPECT_EQ(Ask(control, &ParentalControl::IsDeleteAllowed), !locked) << when;
        EXPECT_EQ(Ask(control, &ParentalControl::IsSettingsChangeAllowed), !locked) << when;
        EXPECT_EQ(control.GetDvdParentalLevel(), locked ? 3 : -1) << when;
    };
    expectLocked(true, "at start");
    // The countdown must stop at 0: a 32-bit unsigned 0 - 0xFFFFFFFF would wrap to 1 and leave the
    // control unlocked.
    control.Tick(0xFFFFFFFF);
    expectLocked(true, "a locked countdown stays at 0");

    ASSERT_TRUE(Unlock(control, L"pin"));
    expectLocked(false, "unlocked");
    // One millisecond remains after this tick, which still counts as unlocked; the next tick of 1
    // reaches 0 and locks.
    control.Tick(ParentalControl::kUnlockMilliseconds - 1);
    expectLocked(false, "a millisecond before the end");
    control.Tick(1);
    expectLocked(true, "at the end");

    ASSERT_TRUE(Unlock(control, L"pin"));
    // The two ticks of 7,000,000 add up to more than the 7,200,000 of one unlock, so staying
    // unlocked proves the restart. The second unlock then has 200,000 left, which the last tick
    // uses up exactly.
    control.Tick(7000000);
    ASSERT_TRUE(Unlock(control, L"pin"));
    control.Tick(7000000);
    expectLocked(false, "the second unlock started the time again");
    control.Tick(200000);
    expectLocked(true, "two hours after the second unlock");

    ASSERT_TRUE(Unlock(control, L"pin"));
    // Here a wrapping subtraction would leave 7,200,001 instead of 0, so the tick has to be capped
    // at the time remaining.
    control.Tick(0xFFFFFFFF);
    expectLocked(true, "a tick longer than the countdown");
    ASSERT_TRUE(Unlock(control, L"pin"));
    EXPECT_EQ(control.Lock(), S_OK);
    expectLocked(true, "locked at once");
}

TEST_F(ParentalControlTest, WhileLockedByAPasswordEveryPutIsRefused)
{
    ParentalControl control;
    SetLimits(control, L"PG", L"TV-G", true, false);
    ASSERT_TRUE(ChangePassword(control, L"", L"pin"));
    // Object and store are recorded separately because they may differ: an account that cannot
    // save still sees its own limits in the object.
    const std::wstring settings = Describe(control);
    const std::wstring stored = StoredSettings();

    // Each value differs from the current one, for example movie blocking goes from on to off, so
    // a put that got through would show in Describe. The same calls are run again after the
    // unlock.
    const std::function<HRESULT()> puts[] = {
        [&control] { return control.put_ratingMovie(Bstr(L"NC-17").Get()); },
        [&control] { return control.put_ratingTV(Bstr(L"TV-MA").Get()); },
        [&control] { return control.put_blockMovie(VARIANT_FALSE); },
        [&control] { return control.put_blockTV(VARIANT_TRUE); },
        [&control] { return control.put_disableDeletion(VARIANT_TRUE); },
        [&control] { return control.put_disableSettingsChange(VARIANT_TRUE); },
    };
    for (const auto& put : puts)
        EXPECT_EQ(put(), E_ACCESSDENIED);
    EXPECT_EQ(Describe(control), settings);
    EXPECT_EQ(StoredSettings(), stored);

    ASSERT_TRUE(Unlock(control, L"pin"));
    for (const auto& put : puts)
        EXPECT_EQ(put(), S_OK);
    EXPECT_EQ(Describe(control), L"movie NC-17, tv TV-MA, blocks 01, deletion off 1, settings off 1");

    EXPECT_EQ(control.Lock(), S_OK);
    EXPECT_EQ(control.put_blockTV(VARIANT_FALSE), E_ACCESSDENIED);
    EXPECT_TRUE(Ask(control, &ParentalControl::get_blockTV));
}

TEST_F(ParentalControlTest, RootSavesTheSettingsWithThePasswordOnlyAsAHash)
{
    if (!IsRoot())
        GTEST_SKIP() << "machine-wide settings are saved elevated, which only root is here";
    {
        // The inner scope ends this control before the store is examined, so the later checks rest
        // on saved data alone.
        ParentalControl control;
        SetLimits(control, L"PG-13", L"TV-14", true, false);
        ASSERT_EQ(control.put_disableDeletion(VARIANT_TRUE), S_OK);
        ASSERT_TRUE(ChangePassword(control, L"", L"secret words"));
    }
    const std::wstring hash = StoredPassword();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test for the encoded Argon2id form.
    EXPECT_EQ(hash.rfind(L"$argon2id$", 0), 0u) << "stored: " << hash;
    EXPECT_EQ(hash.find(L"secret words"), std::wstring::npos);

    ParentalControl reloaded;
    EXPECT_EQ(Describe(reloaded), L"movie PG-13, tv TV-14, blocks 10, deletion off 1, settings off 0");
    EXPECT_TRUE(Ask(reloaded, &ParentalControl::IsPasswordProtected));
    EXPECT_FALSE(Unlock(reloaded, hash.c_str())) << "the hash itself is no password";
    EXPECT_TRUE(Unlock(reloaded, L"secret words"));
    EXPECT_TRUE(ChangePassword(reloaded, L"secret words", L""));
    // Removing the password leaves an empty string entry in the store, not a missing one, which
    // would read "(none)".
    EXPECT_EQ(StoredPassword(), L"");

    // Entries of another type read as their defaults.
    ComPtr<ILumaroPropertyBag> odd;
    ASSERT_EQ(PropertyBag::CreateInstance(&odd), S_OK);
    // Numbers stand where text belongs and text where a flag belongs: the string "True" does not
    // switch blocking on, and a numeric password protects nothing. Saving this bag also replaces
    // the earlier entries, so TV-14 and the deletion flag fall back to their defaults.
    odd->AddProperty(Bstr(L"Movie").Get(), Variant(LONG(3)));
    odd->AddProperty(Bstr(L"BlockMovie").Get(), Variant(L"True"));
    odd->AddProperty(Bstr(L"Password").Get(), Variant(LONG(5)));
    PropertyBagStore::SaveProtected(Settings::ProductKey, L"ParentalControl", false, odd.Get());
    ParentalControl oddlyStored;
    EXPECT_EQ(Describe(oddlyStored), L"movie G, tv TV-Y7, blocks 00, deletion off 0, settings off 0");
    EXPECT_FALSE(Ask(oddlyStored, &ParentalControl::IsPasswordProtected));
}

TEST_F(ParentalControlTest, AnotherAccountsPutChangesOnlyItsRunningObject)
{
    // As root the stored limit is root's; any other account cannot store one at all.
    std::string stored = "G";
    if (IsRoot()) {
        ParentalControl control;
        ASSERT_EQ(control.put_ratingMovie(Bstr(L"PG").Get()), S_OK);
        stored = "PG";
    }
    // The child compares against this text before and after its own put, so it must equal the
    // limit in the store: PG saved by root, or the default G.
    EXPECT_EQ(kOtherAccountChangesOnlyItsObject.Run({stored}), ChildOk);
    // Reads the store again from this process, confirming that the child's NC-17 did not reach it
    // and that the other settings still have their defaults.
    EXPECT_EQ(StoredSettings(),
              L"movie " + std::wstring(stored.begin(), stored.end())
                  + L", tv TV-Y7, blocks 00, deletion off 0, settings off 0");
}

} // namespace
