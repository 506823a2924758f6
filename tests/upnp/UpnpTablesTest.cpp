/*
 * Pins the fixed tables behind the UPnP code: service type names, the action rows with their
 * arguments, and the error rows. Actions are looked up by id, which must equal the row's position,
 * while errors are found either by service and code or by HRESULT. The service number ties the
 * tables together, since it appears in the action rows and also selects which error row a code
 * leads to. A change to a table has to be matched by the expected values here.
 */
#include "upnp/UpnpError.h"
#include "upnp/soap/UpnpActionTable.h"

#include <gtest/gtest.h>

#include <string>

TEST(UpnpTablesTest, Services)
{
    EXPECT_EQ(L"urn:schemas-upnp-org:service:ContentDirectory:1", UpnpServiceTable::Type(usiContentDirectory));
    EXPECT_EQ(L"urn:schemas-upnp-org:service:ConnectionManager:1", UpnpServiceTable::Type(usiConnectionManager));
    EXPECT_EQ(L"urn:schemas-kelo-com:service:PersonalVideoRecorder:1",
              UpnpServiceTable::Type(usiPersonalVideoRecorder));
    EXPECT_EQ(L"urn:schemas-upnp-org:service:AVTransport:1", UpnpServiceTable::Type(usiAVTransport));
    EXPECT_EQ(L"urn:schemas-upnp-org:service:RenderingControl:1", UpnpServiceTable::Type(usiRenderingControl));
    // The 47 characters are 29 up to and including "service:", 16 for the name and 2 for ":1", so
    // no terminating null is counted.
    EXPECT_EQ(47u, UpnpServiceTable::Type(usiContentDirectory).size());
}

TEST(UpnpTablesTest, RowZeroIsEmpty)
{
    const UpnpActionRow& row = UpnpActionTable::Row(uaiNone);
    // The empty row uses -1 because 0 is the number of a real service, the one that Browse belongs
    // to.
    EXPECT_EQ(-1, row.service);
    EXPECT_TRUE(row.asciiName.empty());
    EXPECT_TRUE(row.wideName.empty());
    EXPECT_EQ(0, row.nameLength);
    EXPECT_TRUE(row.in.empty());
    EXPECT_TRUE(row.out.empty());
}

TEST(UpnpTablesTest, EveryRow)
{
    // The position in this array is the action id, so a new action needs its entry at the matching
    // place. The last two numbers count the input and output arguments.
    struct Expected {
        int service;
        const char* name;
        std::size_t in;
        std::size_t out;
    } rows[] = {
        {-1, "", 0, 0},
        {1, "ConnectionComplete", 1, 0},
        {1, "GetCurrentConnectionIDs", 0, 1},
        {1, "GetCurrentConnectionInfo", 1, 7},
        {1, "GetProtocolInfo", 0, 2},
        {1, "PrepareForConnection", 4, 3},
        {0, "Browse", 6, 4},
        {0, "CreateObject", 2, 2},
        {0, "CreateReference", 2, 1},
        {0, "DeleteResource", 1, 0},
        {0, "DestroyObject", 1, 0},
        {0, "ExportResource", 2, 1},
        {0, "GetSearchCapabilities", 0, 1},
        {0, "GetSortCapabilities", 0, 1},
        {0, "GetSystemUpdateID", 0, 1},
        {0, "GetTransferProgress", 1, 3},
        {0, "ImportResource", 2, 1},
        {0, "Search", 6, 4},
        {0, "StopTransferResource", 1, 0},
        {0, "UpdateObject", 3, 0},
    };
    // This has to be an assertion: the loop runs up to Count and indexes rows, so with fewer rows
    // it would read past the end of the array.
    ASSERT_EQ(static_cast<std::size_t>(UpnpActionTable::Count), std::size(rows));
    for (int id = 0; id < UpnpActionTable::Count; ++id) {
        const UpnpActionRow& row = UpnpActionTable::Row(static_cast<UpnpActionId>(id));
        std::string name = rows[id].name;
        EXPECT_EQ(id, row.id);
        EXPECT_EQ(rows[id].service, row.service) << name;
        EXPECT_EQ(name, row.asciiName);
        // Widening character by character is enough because the action names are plain ASCII.
        EXPECT_EQ(std::wstring(name.begin(), name.end()), row.wideName);
        EXPECT_EQ(static_cast<int>(name.size()), row.nameLength);
        // The conditional binds more loosely than ||, so this expects 1 for Browse and Search and
        // 0 for every other action.
        EXPECT_EQ(id == uaiBrowse || id == uaiSearch ? 1 : 0, row.streamed) << name;
        EXPECT_EQ(rows[id].in, row.in.size()) << name;
        EXPECT_EQ(rows[id].out, row.out.size()) << name;
    }
}

TEST(UpnpTablesTest, BrowseArguments)
{
    const UpnpActionRow& browse = UpnpActionTable::Row(uaiBrowse);
    // Names and types are gathered into pairs so that one comparison covers the number, order and
    // type of the arguments.
    std::vector<std::pair<std::wstring_view, UpnpArgType>> in, out;
    for (const UpnpArgument& argument : browse.in)
        in.emplace_back(argument.name, argument.type);
    for (const UpnpArgument& argument : browse.out)
        out.emplace_back(argument.name, argument.type);
    // The outer parentheses are needed: without them the preprocessor would take the commas inside
    // the template arguments and braces as separators between macro arguments.
    EXPECT_EQ((std::vector<std::pair<std::wstring_view, UpnpArgType>>{{L"ObjectID", uatObjectId},
                                                                      {L"BrowseFlag", uatBrowseFlag},
                                                                      {L"Filter", uatFilter},
                                                                      {L"StartingIndex", uatUnsigned32},
                                                                      {L"RequestedCount", uatUnsigned32},
                                                                      {L"SortCriteria", uatSortCriteria}}),
              in);
    EXPECT_EQ((std::vector<std::pair<std::wstring_view, UpnpArgType>>{{L"Result", uatStreamedResult},
                                                                      {L"NumberReturned", uatUnsigned32},
                                                                      {L"TotalMatches", uatUnsigned32},
                                                                      {L"UpdateID", uatUnsigned32}}),
              out);
    const UpnpActionRow& search = UpnpActionTable::Row(uaiSearch);
    EXPECT_EQ(L"SearchCriteria", search.in[1].name);
    EXPECT_EQ(uatSearchCriteria, search.in[1].type);
    const UpnpActionRow& progress = UpnpActionTable::Row(uaiGetTransferProgress);
    EXPECT_EQ(uatTransferStatus, progress.out[0].type);
    EXPECT_EQ(uatInt64, progress.out[2].type);
}

TEST(UpnpTablesTest, ErrorTable)
{
    ASSERT_EQ(28u, UpnpError::Rows().size());
    // The low 16 bits of each HRESULT repeat the UPnP code: 0x889202C3 ends in 0x02C3, which is
    // 707.
    for (const UpnpErrorRow& row : UpnpError::Rows())
        EXPECT_EQ(row.code, row.hr & 0xFFFF) << row.description;

    // An hr of 0 means that no row may be found. Code 501 gives the same HRESULT for services 1
    // and 5, while 701 depends on the service: 0x8891 in the upper half for service 0 and 0x8892
    // for service 1. Code 707 exists for service 1 but not for service 0.
    struct Case {
        int service;
        int code;
        HRESULT hr;
    } cases[] = {
        {0, 707, 0},
        {1, 707, MakeHResult(0x889202C3)},
        {5, 402, MakeHResult(0x88900192)},
        {5, 501, MakeHResult(0x889001F5)},
        {1, 501, MakeHResult(0x889001F5)},
        {0, 701, MakeHResult(0x889102BD)},
        {1, 701, MakeHResult(0x889202BD)},
        {0, 720, MakeHResult(0x889102D0)},
        {1, 720, 0},
        {2, 701, 0},
        {0, -2, 0},
    };
    for (const Case& c : cases) {
        const UpnpErrorRow* row = UpnpError::FindByCode(c.service, c.code);
        // A missing row is turned into 0, which cannot be mistaken for a found one, as the
        // expected HRESULTs of found rows are all nonzero.
        EXPECT_EQ(c.hr, row ? row->hr : 0) << c.service << " " << c.code;
    }

    // Combines the upper half used for service 0 with code 707, a pair that has no row, in
    // agreement with the first case above. The next lookup, ending in 0x02C2, is code 706 of
    // service 1.
    EXPECT_EQ(nullptr, UpnpError::Find(MakeHResult(0x889102C3)));
    const UpnpErrorRow* row = UpnpError::Find(MakeHResult(0x889202C2));
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(706, row->code);
    EXPECT_STREQ("invalid connection reference", row->description);
    EXPECT_EQ(nullptr, UpnpError::Find(E_FAIL));
}
