/*
 * Checks that filters installed with a merit, pins and a category can be searched, listed and read
 * back. The fixture installs four classes, and the cases reach them by three routes: the mapper
 * itself, a filter graph that answers for the mapper, and the device enumerator's categories. Each
 * route yields an IEnumMoniker, which the helpers drain into vectors so that a case compares a
 * whole ordered list at once. The last case takes the binary filter data from a moniker and hands
 * it back to the mapper's parser.
 */
#include "platform/dshow/core/FilterMapper.h"
#include "platform/com/Bstr.h"
#include "platform/com/SafeArray.h"
#include "platform/com/TaskMem.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/DeviceEnumerator.h"
#include "platform/dshow/core/FilterGraph.h"
#include "platform/dshow/core/GraphTestHelpers.h"
#include "platform/fs/IsolatedFolders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace graph_test;

namespace {
// Goes through the moniker's property bag. A missing bag, a failed read or a value that is not a
// BSTR gives a marker text, so a name list then differs visibly from the expected one and no null
// string is read.
std::wstring ReadText(IMoniker* moniker, const wchar_t* property)
{
    ComPtr<IPropertyBag> bag;
    EXPECT_EQ(moniker->BindToStorage(nullptr, nullptr, IPropertyBag::Iid, reinterpret_cast<void**>(bag.GetAddressOf())),
              S_OK);
    Variant value;
    if (!bag || FAILED(bag->Read(property, &value, nullptr)) || value.vt != VT_BSTR)
        return L"<unreadable>";
    return std::wstring(BstrView(value.bstrVal));
}

// Copies the bytes while the array is locked, so the result does not depend on the variant that
// held them. An empty vector stands for a missing bag or property and for a value of another type.
std::vector<BYTE> ReadFilterData(IMoniker* moniker)
{
    ComPtr<IPropertyBag> bag;
    moniker->BindToStorage(nullptr, nullptr, IPropertyBag::Iid, reinterpret_cast<void**>(bag.GetAddressOf()));
    Variant value;
    if (!bag || FAILED(bag->Read(L"FilterData", &value, nullptr)) || value.vt != (VT_ARRAY | VT_UI1))
        return {};
    void* data = nullptr;
    SafeArrayAccessData(value.parray, &data);
    // The elements are VT_UI1, as checked above, so the element count of the one dimension is also
    // the byte count.
    std::vector<BYTE> blob(static_cast<BYTE*>(data), static_cast<BYTE*>(data) + value.parray->rgsabound[0].cElements);
    SafeArrayUnaccessData(value.parray);
    return blob;
}

// Reads from the enumerator's current position to its end, so a second call on the same enumerator
// finds nothing left. A null enumerator gives an empty vector.
std::vector<ComPtr<IMoniker>> Monikers(IEnumMoniker* enumerator)
{
    std::vector<ComPtr<IMoniker>> monikers;
    ComPtr<IMoniker> moniker;
    while (enumerator && enumerator->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK)
        monikers.push_back(moniker);
    return monikers;
}

// Keeps the order of enumeration, so a comparison with an expected vector checks the order as well
// as the set.
std::vector<std::wstring> Names(IEnumMoniker* enumerator)
{
    std::vector<std::wstring> names;
    for (const auto& moniker : Monikers(enumerator))
        names.push_back(ReadText(moniker.Get(), L"FriendlyName"));
    return names;
}

// Four installed filters of three merits; the renderer is listed under the audio
// renderer category.
class FilterMapperTest : public ::testing::Test {
protected:
    // A pin without flags is an input; the second pin carries the output flag. This is the plain
    // case: one exact input type, one exact output type, normal merit.
    InstalledClass decoder_ = InstalledClass::Of<Converter<5>>(
        MERIT_NORMAL,
        {{0, 1, {{MEDIATYPE_Video, kSubtypeA}}}, {REG_PINFLAG_B_OUTPUT, 1, {{MEDIATYPE_Video, kSubtypeB}}}},
        L"Decoder");
    // Differs from the decoder in its null input subtype and its higher merit. It therefore leads
    // the lists it appears in, and drops out when an exact match is asked for a concrete subtype.
    InstalledClass wildcard_ = InstalledClass::Of<Converter<6>>(
        MERIT_PREFERRED,
        {{0, 1, {{MEDIATYPE_Video, GUID_NULL}}}, {REG_PINFLAG_B_OUTPUT, 1, {{MEDIATYPE_Video, kSubtypeB}}}},
        L"Wildcard");
    InstalledClass renderer_ =
        InstalledClass::Of<NullRenderer>(MERIT_UNLIKELY, {{REG_PINFLAG_B_RENDERER, 1, {{MEDIATYPE_Video, kSubtypeB}}}},
                                         L"Null Renderer", CLSID_AudioRendererCategory);
    // Has the decoder's pins with the lowest merit of the four, so where Decoder is listed without
    // it, the merit floor is what kept it out.
    InstalledClass unusable_ = InstalledClass::Of<Converter<7>>(
        MERIT_DO_NOT_USE,
        {{0, 1, {{MEDIATYPE_Video, kSubtypeA}}}, {REG_PINFLAG_B_OUTPUT, 1, {{MEDIATYPE_Video, kSubtypeB}}}},
        L"Unusable");
    ComPtr<CFilterMapper2> mapper_ = MakeComObject<CFilterMapper2>();
    folder_test::IsolatedFolders folders_;
};

// Runs one table of searches against the four filters. The expected names fall in merit from
// MERIT_PREFERRED through MERIT_NORMAL and MERIT_UNLIKELY to MERIT_DO_NOT_USE, which is not the
// order in which the fixture installs them.
TEST_F(FilterMapperTest, EnumMatchingFiltersKeepsTheMeritFloorTypesAndOrder)
{
    // The table stores pointers to these two GUIDs, so they have to live as long as the table
    // does.
    const GUID noCategory = GUID_NULL;
    const GUID someCategory = MEDIATYPE_Audio;
    // The inputs and outputs are flat lists of major type and subtype in turn, the layout the
    // mapper reads, so their length has to be even.
    struct Case {
        const char* what;
        BOOL exact;
        DWORD merit;
        BOOL inputNeeded;
        std::vector<GUID> inputs;
        const CLSID* inputCategory;
        BOOL render;
        BOOL outputNeeded;
        std::vector<GUID> outputs;
        std::vector<std::wstring> expected;
    };
    // Rows differ by little so that one rule shows at a time. Video with kSubtypeA gives Wildcard
    // and Decoder, and with the exact flag Decoder alone. With kSubtypeB on both sides only
    // Wildcard is left: Decoder takes kSubtypeA, and the renderer has no output pin. The floor is
    // inclusive, since a floor of MERIT_NORMAL still lists Decoder.
    const Case cases[] = {
        {"merit floor above do-not-use",
         FALSE,
         MERIT_DO_NOT_USE + 1,
         TRUE,
         {},
         nullptr,
         FALSE,
         FALSE,
         {},
         {L"Wildcard", L"Decoder", L"Null Renderer"}},
        {"no merit floor",
         FALSE,
         0,
         FALSE,
         {},
         nullptr,
         FALSE,
         FALSE,
         {},
         {L"Wildcard", L"Decoder", L"Null Renderer", L"Unusable"}},
        {"a registered wildcard takes the type",
         FALSE,
         MERIT_DO_NOT_USE + 1,
         TRUE,
         {MEDIATYPE_Video, kSubtypeA},
         nullptr,
         FALSE,
         FALSE,
         {},
         {L"Wildcard", L"Decoder"}},
        {"an exact match ignores registered wildcards",
         TRUE,
         MERIT_DO_NOT_USE + 1,
         TRUE,
         {MEDIATYPE_Video, kSubtypeA},
         nullptr,
         FALSE,
         FALSE,
         {},
         {L"Decoder"}},
        {"one of several pairs",
         TRUE,
         0,
         TRUE,
         {MEDIATYPE_Video, kSubtypeC, MEDIATYPE_Video, kSubtypeA},
         nullptr,
         FALSE,
         FALSE,
         {},
         {L"Decoder", L"Unusable"}},
        {"the caller's null subtype matches any",
         TRUE,
         MERIT_DO_NOT_USE + 1,
         TRUE,
         {MEDIATYPE_Video, GUID_NULL},
         nullptr,
         FALSE,
         FALSE,
         {},
         {L"Wildcard", L"Decoder", L"Null Renderer"}},
        {"render wants a rendered input",
         FALSE,
         0,
         TRUE,
         {MEDIATYPE_Video, kSubtypeB},
         nullptr,
         TRUE,
         FALSE,
         {},
         {L"Null Renderer"}},
        {"input and output",
         FALSE,
         MERIT_DO_NOT_USE + 1,
         TRUE,
         {MEDIATYPE_Video, kSubtypeB},
         nullptr,
         FALSE,
         TRUE,
         {MEDIATYPE_Video, kSubtypeB},
         {L"Wildcard"}},
        {"an output type",
         FALSE,
         MERIT_DO_NOT_USE + 1,
         FALSE,
         {},
         nullptr,
         FALSE,
         TRUE,
         {MEDIATYPE_Video, kSubtypeB},
         {L"Wildcard", L"Decoder"}},
        {"a null pin category asks for nothing",
         FALSE,
         MERIT_NORMAL,
         TRUE,
         {},
         &noCategory,
         FALSE,
         FALSE,
         {},
         {L"Wildcard", L"Decoder"}},
        {"no installed pin has a category", FALSE, 0, TRUE, {}, &someCategory, FALSE, FALSE, {}, {}},
        {"a floor above every merit", FALSE, MERIT_PREFERRED + 1, FALSE, {}, nullptr, FALSE, FALSE, {}, {}},
    };
    for (const Case& c : cases) {
        ComPtr<IEnumMoniker> monikers;
        // The counts are in pairs, not GUIDs: four GUIDs are passed as 2. A search that matches
        // nothing also returns S_OK, and its name list is empty.
        ASSERT_EQ(mapper_->EnumMatchingFilters(
                      monikers.GetAddressOf(), 0, c.exact, c.merit, c.inputNeeded,
                      static_cast<DWORD>(c.inputs.size() / 2), c.inputs.data(), nullptr, c.inputCategory, c.render,
                      c.outputNeeded, static_cast<DWORD>(c.outputs.size() / 2), c.outputs.data(), nullptr, nullptr),
                  S_OK)
            << c.what;
        EXPECT_EQ(Names(monikers.Get()), c.expected) << c.what;
    }

    // Two refusals: a nonzero flags argument, and a count of two input types with no array behind
    // it.
    ComPtr<IEnumMoniker> refused;
    EXPECT_EQ(mapper_->EnumMatchingFilters(refused.GetAddressOf(), 1, FALSE, 0, FALSE, 0, nullptr, nullptr, nullptr,
                                           FALSE, FALSE, 0, nullptr, nullptr, nullptr),
              E_INVALIDARG);
    EXPECT_EQ(mapper_->EnumMatchingFilters(refused.GetAddressOf(), 0, FALSE, 0, TRUE, 2, nullptr, nullptr, nullptr,
                                           FALSE, FALSE, 0, nullptr, nullptr, nullptr),
              E_INVALIDARG);
}

// Asks the graph object itself for the mapper interface and repeats the exact search for
// kSubtypeA, which must give the same single name as the mapper gives in the table above.
TEST_F(FilterMapperTest, TheGraphAnswersForTheMapper)
{
    ComPtr<CFilterGraph> graph = MakeComObject<CFilterGraph>();
    ComPtr<IFilterMapper2> mapper;
    ASSERT_EQ(graph.As(&mapper), S_OK);
    const GUID pair[] = {MEDIATYPE_Video, kSubtypeA};
    ComPtr<IEnumMoniker> monikers;
    ASSERT_EQ(mapper->EnumMatchingFilters(monikers.GetAddressOf(), 0, TRUE, MERIT_DO_NOT_USE + 1, TRUE, 1, pair,
                                          nullptr, nullptr, FALSE, FALSE, 0, nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(Names(monikers.Get()), std::vector<std::wstring>{L"Decoder"});
}

// Listing by category applies no merit floor, so the unusable filter appears too, last in merit
// order. The renderer was installed under its own category and must be found both there and in the
// general one.
TEST_F(FilterMapperTest, CategoriesListTheirFiltersAsMonikersThatBind)
{
    ComPtr<CSystemDeviceEnum> devices = MakeComObject<CSystemDeviceEnum>();
    ComPtr<IEnumMoniker> all;
    ASSERT_EQ(devices->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, all.GetAddressOf(), 0), S_OK);
    EXPECT_EQ(Names(all.Get()), (std::vector<std::wstring>{L"Wildcard", L"Decoder", L"Null Renderer", L"Unusable"}));

    ComPtr<IEnumMoniker> renderers;
    ASSERT_EQ(devices->CreateClassEnumerator(CLSID_AudioRendererCategory, renderers.GetAddressOf(), 0), S_OK);
    auto monikers = Monikers(renderers.Get());
    ASSERT_EQ(monikers.size(), 1u);
    // Borrowed from the vector, which has to stay in scope while the pointer is used.
    IMoniker* renderer = monikers[0].Get();
    EXPECT_EQ(ReadText(renderer, L"FriendlyName"), L"Null Renderer");
    EXPECT_EQ(ReadText(renderer, L"CLSID"), L"{5A0F0003-7E61-4C5B-9C1D-3B2A1F0E0D03}");
    LPOLESTR displayName = nullptr;
    ASSERT_EQ(renderer->GetDisplayName(nullptr, nullptr, &displayName), S_OK);
    // The display name joins a device prefix, the category's GUID and the filter's CLSID. The last
    // part is the same text that the CLSID property gave above.
    EXPECT_STREQ(displayName,
                 L"@device:sw:{E0F158E1-CB04-11D0-BD4E-00A0C911CE86}\\{5A0F0003-7E61-4C5B-9C1D-3B2A1F0E0D03}");
    CoTaskMemFree(displayName);

    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(
        renderer->BindToObject(nullptr, nullptr, IBaseFilter::Iid, reinterpret_cast<void**>(filter.GetAddressOf())),
        S_OK);
    CLSID clsid{};
    filter->GetClassID(&clsid);
    EXPECT_EQ(clsid, NullRenderer::Clsid);

    // The bag is read-only and knows a fixed set of names: a property it lacks is an invalid
    // argument, and a write is denied even for a name it has.
    ComPtr<IPropertyBag> bag;
    ASSERT_EQ(
        renderer->BindToStorage(nullptr, nullptr, IPropertyBag::Iid, reinterpret_cast<void**>(bag.GetAddressOf())),
        S_OK);
    Variant value;
    EXPECT_EQ(bag->Read(L"Description", &value, nullptr), E_INVALIDARG);
    Variant name(L"Changed");
    EXPECT_EQ(bag->Write(L"FriendlyName", &name), E_ACCESSDENIED);

    // A category without filters is reported as S_FALSE with a null enumerator. That is a success
    // code, so callers have to test the pointer as well.
    ComPtr<IEnumMoniker> none;
    EXPECT_EQ(devices->CreateClassEnumerator(MEDIATYPE_Audio, none.GetAddressOf(), 0), S_FALSE);
    EXPECT_EQ(none, nullptr);
}

TEST_F(FilterMapperTest, AMonikersFilterDataParsesBackAsVersionTwo)
{
    ComPtr<CSystemDeviceEnum> devices = MakeComObject<CSystemDeviceEnum>();
    ComPtr<IEnumMoniker> all;
    ASSERT_EQ(devices->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, all.GetAddressOf(), 0), S_OK);
    std::vector<BYTE> blob;
    for (const auto& moniker : Monikers(all.Get()))
        if (ReadText(moniker.Get(), L"FriendlyName") == L"Decoder")
            blob = ReadFilterData(moniker.Get());
    ASSERT_FALSE(blob.empty());

    ComPtr<IAMFilterData> parser;
    ASSERT_EQ(mapper_.As(&parser), S_OK);
    // The parser returns one block that begins with a pointer to the record, hence the double
    // indirection. The record is reached through that block, so it is read before the single
    // CoTaskMemFree.
    BYTE* block = nullptr;
    ASSERT_EQ(parser->ParseFilterData(blob.data(), static_cast<ULONG>(blob.size()), &block), S_OK);
    const REGFILTER2* record = *reinterpret_cast<REGFILTER2**>(block);
    EXPECT_EQ(record->dwVersion, 2u);
    EXPECT_EQ(record->dwMerit, static_cast<DWORD>(MERIT_NORMAL));
    // The pin and type counts are asserted, not just expected, because the lines below index those
    // arrays.
    ASSERT_EQ(record->cPins2, 2u);
    ASSERT_EQ(record->rgPins2[0].nMediaTypes, 1u);
    EXPECT_EQ(*record->rgPins2[0].lpMediaType[0].clsMinorType, kSubtypeA);
    EXPECT_EQ(record->rgPins2[1].dwFlags, static_cast<DWORD>(REG_PINFLAG_B_OUTPUT));
    EXPECT_EQ(*record->rgPins2[1].lpMediaType[0].clsMinorType, kSubtypeB);
    CoTaskMemFree(block);

    // Cut short by one byte, in a buffer of exactly that size.
    std::vector<BYTE> truncated(blob.begin(), blob.end() - 1);
    // Starts as a non-null value, so the null check below proves that the parser clears the output
    // when it refuses the data.
    block = reinterpret_cast<BYTE*>(1);
    EXPECT_EQ(parser->ParseFilterData(truncated.data(), static_cast<ULONG>(truncated.size()), &block), E_INVALIDARG);
    EXPECT_EQ(block, nullptr);
}
}
