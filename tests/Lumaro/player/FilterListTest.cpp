// The installed-filter list of the settings pages over filters the test installs:
// sources with the system's own ones sorted without regard to case, transforms by the
// media type an input pin takes, audio renderers by their category, the GUID texts and
// the index range; registration data that does not parse; the list as the player hands
// it out.
#include "Lumaro/player/DirectShowFilterList.h"
#include "Lumaro/player/PlayerObject.h"
#include "Lumaro/player/PlayerTestHelpers.h"
#include "platform/com/Bstr.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/SafeArray.h"
#include "platform/dshow/core/DeviceInterfaces.h"
#include "platform/dshow/core/Enumerators.h"
#include "platform/dshow/core/FilterData.h"
#include "platform/dshow/core/FilterGraph.h"
#include "platform/dshow/core/FilterMoniker.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/InstalledFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The ids differ only in their last digits, 0001 to 0005; the case for GUID texts expects the text
// of the first one.
constexpr CLSID kAlphaSource = MakeGuid("6D1C3C1E-1F7B-4C48-9E0A-1B7A3E2B0001");
constexpr CLSID kZetaSource = MakeGuid("6D1C3C1E-1F7B-4C48-9E0A-1B7A3E2B0002");
constexpr CLSID kMpegTransform = MakeGuid("6D1C3C1E-1F7B-4C48-9E0A-1B7A3E2B0003");
constexpr CLSID kVideoSink = MakeGuid("6D1C3C1E-1F7B-4C48-9E0A-1B7A3E2B0004");
constexpr CLSID kSpeakers = MakeGuid("6D1C3C1E-1F7B-4C48-9E0A-1B7A3E2B0005");

// Builds the registration record that SetUp installs. Without a category the filter goes into the
// general DirectShow category; only the audio renderer names another.
InstalledFilter Filter(const CLSID& clsid, const wchar_t* name, std::vector<InstalledPin> pins,
                       const GUID& category = CLSID_LegacyAmFilterCategory)
{
    InstalledFilter filter;
    filter.clsid = clsid;
    filter.friendlyName = name;
    filter.category = category;
    filter.pins = std::move(pins);
    return filter;
}

// Not installed by SetUp and so not removed by TearDown: this filter exists only through the
// device enumerator of the case that uses it.
constexpr CLSID kLyingFilter = MakeGuid("6D1C3C1E-1F7B-4C48-9E0A-1B7A3E2B0006");

// A property bag whose "FilterData" is the given bytes; the rest comes from the real bag.
class BlobPropertyBag final : public ComObject<IPropertyBag> {
public:
    BlobPropertyBag(ComPtr<IPropertyBag> real, std::vector<BYTE> filterData)
            : real_(std::move(real)),
              filterData_(std::move(filterData))
    {}
    HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* errorLog) override
    {
        // Other properties, such as the name, must still come from the real bag, otherwise the
        // list could not show the filter.
        if (std::wstring_view(name) != L"FilterData")
            return real_->Read(name, value, errorLog);
        // For the cut of length 0 this is an array without elements: the property is there but
        // empty, which is a different case from a missing one.
        SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(filterData_.size()));
        void* data = nullptr;
        if (!array)
            return E_OUTOFMEMORY;
        if (FAILED(SafeArrayAccessData(array, &data))) {
            // The array has not been handed over yet, so it is freed here.
            SafeArrayDestroy(array);
            return E_OUTOFMEMORY;
        }
        std::copy(filterData_.begin(), filterData_.end(), static_cast<BYTE*>(data));
        SafeArrayUnaccessData(array);
        // The value is filled only after the copy succeeded. From then on the array belongs to the
        // caller, who frees it by clearing the variant.
        value->vt = VT_ARRAY | VT_UI1;
        value->parray = array;
        return S_OK;
    }
    HRESULT Write(LPCOLESTR, VARIANT*) override { return E_ACCESSDENIED; }

private:
    ComPtr<IPropertyBag> real_;
    std::vector<BYTE> filterData_;
};

// A real filter moniker except for its storage: BindToStorage puts a BlobPropertyBag around the
// bag of the base class, so the list meets the altered bytes on its ordinary way through the
// moniker.
class BlobFilterMoniker final : public CFilterMoniker {
public:
    BlobFilterMoniker(InstalledFilter filter, std::vector<BYTE> filterData)
            : CFilterMoniker(std::move(filter), CLSID_LegacyAmFilterCategory),
              filterData_(std::move(filterData))
    {}
    HRESULT BindToStorage(IBindCtx* context, IMoniker* left, REFIID riid, void** object) override
    {
        ComPtr<IPropertyBag> real;
        // The base is asked for the property bag whatever riid is, because the wrapper needs that
        // interface; riid is answered by the wrapper below.
        const HRESULT hr = CFilterMoniker::BindToStorage(context, left, IPropertyBag::Iid,
                                                         reinterpret_cast<void**>(real.GetAddressOf()));
        if (FAILED(hr))
            return hr;
        return MakeComObject<BlobPropertyBag>(std::move(real), filterData_)->QueryInterface(riid, object);
    }

private:
    std::vector<BYTE> filterData_;
};

// A device enumerator that lists only the one filter, with its "FilterData" as set.
class BlobDeviceEnumFactory final : public ComObject<IClassFactory, ICreateDevEnum> {
public:
    explicit BlobDeviceEnumFactory(InstalledFilter filter) : filter_(std::move(filter)) {}
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        // The factory is the enumerator too and gives out itself. All users thus share one object,
        // and a later change of filterData reaches them without a new registration.
        return outer ? CLASS_E_NOAGGREGATION : QueryInterface(riid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
    HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** monikers, DWORD) override
    {
        *monikers = nullptr;
        // S_FALSE with a null enumerator is how ICreateDevEnum reports a category without devices.
        if (category != CLSID_LegacyAmFilterCategory)
            return S_FALSE;
        // The moniker takes a copy of the bytes as they are at this call, so new data counts from
        // the next enumeration on.
        std::vector<ComPtr<IMoniker>> list{MakeComObject<BlobFilterMoniker>(filter_, filterData)};
        return MakeComObject<CEnumFilterMonikers>(std::move(list))
            ->QueryInterface(IEnumMoniker::Iid, reinterpret_cast<void**>(monikers));
    }

    // Public, because the case replaces it before each pair of fills.
    std::vector<BYTE> filterData;

private:
    const InstalledFilter filter_;
};

// Installs one filter for each kind of answer the list can give. The registrations outlast a
// single case, so TearDown takes out each of the five again.
class FilterListTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(RegisterGraphCore(), S_OK);
        const InstalledPin videoOut{REG_PINFLAG_B_OUTPUT, 1, {{MEDIATYPE_Video, GUID_NULL}}};
        // Without the output flag the pin is an input. It names the MPEG-2 subtype, while the
        // output pins leave the subtype open with GUID_NULL.
        const InstalledPin mpegIn{0, 1, {{MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO}}};
        // Installed before "Alpha source", so a list in the order of registration would not pass
        // for a sorted one.
        RegisterInstalledFilter(Filter(kZetaSource, L"zeta Source", {videoOut}));
        RegisterInstalledFilter(Filter(kAlphaSource, L"Alpha source", {videoOut}));
        RegisterInstalledFilter(Filter(kMpegTransform, L"Mpeg Transform", {mpegIn, videoOut}));
        // An optional input pin does not make a source a sink.
        RegisterInstalledFilter(Filter(kVideoSink, L"Video Sink", {{0, 1, {{MEDIATYPE_Video, GUID_NULL}}}}));
        RegisterInstalledFilter(Filter(kSpeakers, L"Speakers",
                                       {{REG_PINFLAG_B_RENDERER, 1, {{MEDIATYPE_Audio, GUID_NULL}}}},
                                       CLSID_AudioRendererCategory));
    }
    void TearDown() override
    {
        for (const CLSID& clsid : {kAlphaSource, kZetaSource, kMpegTransform, kVideoSink, kSpeakers})
            UnregisterInstalledFilter(clsid);
    }

    // Reads the list through its own index, so a position in the result is also the index for the
    // other getters. Each name is a new BSTR that the caller must free.
    static std::vector<std::wstring> Names(DirectShowFilterList& list)
    {
        std::vector<std::wstring> names;
        LONG count = 0;
        EXPECT_EQ(list.get_Count(&count), S_OK);
        for (LONG i = 0; i < count; ++i) {
            BSTR name = nullptr;
            EXPECT_EQ(list.GetFilterName(i, &name), S_OK);
            names.emplace_back(BstrView(name));
            SysFreeString(name);
        }
        return names;
    }

    static bool Has(const std::vector<std::wstring>& names, const wchar_t* name)
    {
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    // Takes the getter as a pointer to member, so the CLSID and the DMO category are read and
    // freed by the same code.
    static std::wstring Text(HRESULT (DirectShowFilterList::*get)(LONG, BSTR*), DirectShowFilterList& list, LONG index)
    {
        BSTR text = nullptr;
        EXPECT_EQ((list.*get)(index, &text), S_OK);
        std::wstring result(BstrView(text));
        SysFreeString(text);
        return result;
    }

    // One list serves several fills in a case, which therefore count on Fill replacing the earlier
    // content.
    ComPtr<DirectShowFilterList> list_ = MakeComObject<DirectShowFilterList>();
};

TEST_F(FilterListTest, SourcesAreTheInstalledOnesAndOurOwnSortedWithoutCase)
{
    ASSERT_EQ(list_->Fill(fltSource, L"", L""), S_OK);
    const std::vector<std::wstring> names = Names(*list_);
    // The three Lumaro sources are not installed by SetUp; the list must have them from the
    // program's own filters.
    for (const wchar_t* name : {L"Alpha source", L"zeta Source", L"Lumaro HTTP Source", L"Lumaro QuickTime Source",
                                L"Lumaro Xcard DTS/AC3 Source"})
        EXPECT_TRUE(Has(names, name)) << name;
    EXPECT_FALSE(Has(names, L"Mpeg Transform"));
    EXPECT_FALSE(Has(names, L"Video Sink"));
    // Compares letter by letter in lower case, so neither of two names that differ only in case
    // counts as the smaller.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](wchar_t x, wchar_t y) { return std::towlower(x) < std::towlower(y); });
    }));
    EXPECT_LT(std::find(names.begin(), names.end(), L"Lumaro Xcard DTS/AC3 Source"),
              std::find(names.begin(), names.end(), L"zeta Source"));
}

TEST_F(FilterListTest, TransformsAreListedByTheTypeAnInputPinTakes)
{
    // The texts are MEDIATYPE_Video and MEDIASUBTYPE_MPEG2_VIDEO without braces, the pair that the
    // input pin of "Mpeg Transform" has. "Video Sink" takes video as well but has no output pin,
    // and it must not be listed.
    ASSERT_EQ(
        list_->Fill(fltTransform, L"73646976-0000-0010-8000-00AA00389B71", L"E06D8026-DB46-11CF-B4D1-00805F6CBBEA"),
        S_OK);
    std::vector<std::wstring> names = Names(*list_);
    EXPECT_TRUE(Has(names, L"Mpeg Transform"));
    EXPECT_FALSE(Has(names, L"Video Sink"));
    EXPECT_FALSE(Has(names, L"Lumaro HTTP Source"));

    // The same major type with a subtype that no filter here names: the major type alone is not
    // enough for a match.
    ASSERT_EQ(
        list_->Fill(fltTransform, L"73646976-0000-0010-8000-00AA00389B71", L"6D1C3C1E-1F7B-4C48-9E0A-1B7A3E2B00FF"),
        S_OK);
    // Starts at -1, so the expected 0 can only come from the call.
    LONG count = -1;
    EXPECT_EQ(list_->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
}

TEST_F(FilterListTest, AudioRenderersComeFromTheirCategoryWithoutOurSources)
{
    ASSERT_EQ(list_->Fill(fltAudioRenderer, L"", L""), S_OK);
    const std::vector<std::wstring> names = Names(*list_);
    EXPECT_TRUE(Has(names, L"Speakers"));
    EXPECT_FALSE(Has(names, L"Alpha source"));
    EXPECT_FALSE(Has(names, L"Lumaro HTTP Source"));
    // A kind outside the known ones is refused and does not give an empty list.
    EXPECT_EQ(list_->Fill(7, L"", L""), E_INVALIDARG);
}

TEST_F(FilterListTest, GuidTextsAndTheIndexRange)
{
    ASSERT_EQ(list_->Fill(fltAll, L"", L""), S_OK);
    const std::vector<std::wstring> names = Names(*list_);
    const auto http = std::find(names.begin(), names.end(), L"Lumaro HTTP Source");
    ASSERT_NE(http, names.end());
    // Names keeps the list's order, so the position found here is the index for the getters.
    const LONG index = static_cast<LONG>(http - names.begin());
    EXPECT_EQ(Text(&DirectShowFilterList::GetFilterCLSID, *list_, index), L"C5C29AFA-7273-4B1C-BBC3-667907113E3B");
    EXPECT_EQ(Text(&DirectShowFilterList::GetFilterDMOCAT, *list_, index), L"00000000-0000-0000-0000-000000000000");
    const auto alpha = std::find(names.begin(), names.end(), L"Alpha source");
    ASSERT_NE(alpha, names.end());
    EXPECT_EQ(Text(&DirectShowFilterList::GetFilterCLSID, *list_, static_cast<LONG>(alpha - names.begin())),
              L"6D1C3C1E-1F7B-4C48-9E0A-1B7A3E2B0001");

    // Valid indexes run from 0 to count - 1, so count and -1 are the nearest ones outside. A
    // refused call must leave the text null, which also means there is nothing to free.
    const LONG count = static_cast<LONG>(names.size());
    BSTR text = nullptr;
    EXPECT_EQ(list_->GetFilterName(count, &text), E_INVALIDARG);
    EXPECT_EQ(list_->GetFilterCLSID(-1, &text), E_INVALIDARG);
    EXPECT_EQ(list_->GetFilterDMOCAT(count, &text), E_INVALIDARG);
    EXPECT_EQ(text, nullptr);
}

// The registration data is untrusted: cut at every length or lying about its counts
// and offsets, it does not parse, which keeps a source and drops a transform. The
// device enumerator of this case hands out one filter whose "FilterData" is the given
// bytes; the list copies them into a buffer of exactly their size, so a read past them
// is caught.
TEST_F(FilterListTest, RegistrationDataThatDoesNotParseKeepsSourcesAndDropsTransforms)
{
    InstalledFilter transform = Filter(kLyingFilter, L"Lying Filter",
                                       {{0, 1, {{MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO}}},
                                        {REG_PINFLAG_B_OUTPUT, 1, {{MEDIATYPE_Video, GUID_NULL}}}});
    // The correct bytes for this filter, written by the program's own writer; the cuts and lies
    // below are made from copies of them.
    const std::vector<BYTE> blob = WriteFilterData(transform);
    auto devices = MakeComObject<BlobDeviceEnumFactory>(transform);
    DWORD cookie = 0;
    // While this registration stands, creating the system device enumerator in this process gives
    // the factory above. The cast picks one of its two interfaces, since each of them has an
    // IUnknown of its own.
    ASSERT_EQ(CoRegisterClassObject(CLSID_SystemDeviceEnum, static_cast<IClassFactory*>(devices.Get()),
                                    CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    // Whether the filter is listed as a source and as a transform of its input's type.
    const auto listed = [&](const std::vector<BYTE>& data) {
        // Must come before the fills, since the bytes are copied when the monikers are listed. The
        // result's first half stands for the source list, its second for the transform list.
        devices->filterData = data;
        std::pair<bool, bool> result;
        EXPECT_EQ(list_->Fill(fltSource, L"", L""), S_OK);
        result.first = Has(Names(*list_), L"Lying Filter");
        EXPECT_EQ(
            list_->Fill(fltTransform, L"73646976-0000-0010-8000-00AA00389B71", L"E06D8026-DB46-11CF-B4D1-00805F6CBBEA"),
            S_OK);
        result.second = Has(Names(*list_), L"Lying Filter");
        return result;
    };
    // Whole, the data shows an input pin that takes the type.
    EXPECT_EQ(listed(blob), std::make_pair(false, true));

    // Runs from no bytes at all to one byte less than the whole; the whole itself parses and is
    // checked above.
    for (size_t size = 0; size < blob.size(); ++size) {
        const std::vector<BYTE> cut(blob.begin(), blob.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(listed(cut), std::make_pair(true, false)) << size;
    }

    // Header 16 bytes, the input pin's record at 16 and its type at 40, the output pin at 56.
    struct Lie {
        const char* what;
        // Counted from the start of the blob, as the start of a record plus the field's place in
        // it: 16 + 12 is byte 28, the type count of the input pin.
        size_t at;
        DWORD value;
    };
    // Some values aim at 32-bit arithmetic: 0x10000000 types of 16 bytes make 2^32, which wraps to
    // 0, and 0xFFFFFFF8 + 16 wraps to 8, so both would pass a careless bounds check. Others miss
    // by little: a category of 16 bytes at size - 15 ends one byte past the blob.
    const Lie lies[] = {
        {"another version", 0, 3},
        {"one pin more than written", 8, 3},
        {"a pin count of four thousand million", 8, 0xFFFFFFFF},
        {"a type count past the blob", 16 + 12, 1000},
        {"a medium count past the blob", 16 + 16, 0x40000000},
        {"a medium whose offset lies past the blob", 16 + 16, 1},
        {"a category offset past the blob", 16 + 20, 0xFFFFFFF8},
        {"a category that ends past the blob", 16 + 20, static_cast<DWORD>(blob.size() - 15)},
        {"a major type offset past the blob", 40 + 8, static_cast<DWORD>(blob.size())},
        {"a subtype that ends past the blob", 40 + 12, static_cast<DWORD>(blob.size() - 1)},
        {"the output pin's type count past the blob", 56 + 12, 0x10000000},
    };
    for (const Lie& lie : lies) {
        // A fresh copy for each lie, so exactly one field is wrong at a time and a failure points
        // to it.
        std::vector<BYTE> lying = blob;
        std::memcpy(lying.data() + lie.at, &lie.value, sizeof(DWORD));
        EXPECT_EQ(listed(lying), std::make_pair(true, false)) << lie.what;
    }
    // The registration holds for the whole process; left in place, later cases would get this
    // enumerator instead of the system's.
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

TEST_F(FilterListTest, ThePlayerHandsOutTheListOrTheFillsError)
{
    player_test::EventFrame frame;
    player_test::PlayerHandle player = player_test::StartedPlayer(frame, osmOverlay);
    IDispatch* dispatch = nullptr;
    BSTR empty = SysAllocString(L"");
    // The fill's error comes through unchanged, and no object is handed out with it.
    EXPECT_EQ(player->GetDirectShowFilterList(9, empty, empty, &dispatch), E_INVALIDARG);
    EXPECT_EQ(dispatch, nullptr);
    ASSERT_EQ(player->GetDirectShowFilterList(fltSource, empty, empty, &dispatch), S_OK);
    SysFreeString(empty);
    ComPtr<ILumaroDirectShowFilterList> list;
    // The query takes a reference of its own, so the one from the player is released right after
    // it.
    ASSERT_EQ(dispatch->QueryInterface(ILumaroDirectShowFilterList::Iid, reinterpret_cast<void**>(list.GetAddressOf())),
              S_OK);
    dispatch->Release();
    LONG count = 0;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    // At least the two sources that SetUp installs and the three Lumaro ones named in the first
    // case; the system may add more.
    EXPECT_GE(count, 5);

    // The player is stopped while the frame it was started with still exists.
    Player::Stop(player.get());
}

} // namespace
