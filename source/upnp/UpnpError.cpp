/*
 * Keeps one constant table that pairs HRESULTs with UPnP error codes and searches it in both
 * directions. An HRESULT occurs in one row, so that search scans the whole table. Codes 701 to 706
 * occur twice with different meanings, so the search by code needs the service and works on slices
 * of the table. The slices are cut by literal offsets and lengths, which must change together with
 * the rows.
 */
#include "upnp/UpnpError.h"

#include "upnp/UpnpServiceTable.h"

namespace {
// The lower half is the code in hexadecimal: 0x02BD is 701 and 0x01F5 is 501.
constexpr UpnpErrorRow ErrorRows[] = {
    {MakeHResult(0x88900192), 402, "invalid args"},
    {MakeHResult(0x889001F5), 501, "action failed"},
    {MakeHResult(0x889102BD), 701, "no such object"},
    {MakeHResult(0x889102BE), 702, "invalid currentTagValue"},
    {MakeHResult(0x889102BF), 703, "invalid newTagValue"},
    {MakeHResult(0x889102C0), 704, "required tag"},
    {MakeHResult(0x889102C1), 705, "read only tag"},
    {MakeHResult(0x889102C2), 706, "parameter mismatch"},
    {MakeHResult(0x889102C4), 708, "invalid search criteria"},
    {MakeHResult(0x889102C5), 709, "invalid sort criteria"},
    {MakeHResult(0x889102C6), 710, "no such container"},
    {MakeHResult(0x889102C7), 711, "restricted object"},
    {MakeHResult(0x889102C8), 712, "bad metadata"},
    {MakeHResult(0x889102C9), 713, "restricted parent object"},
    {MakeHResult(0x889102CA), 714, "no such source resource"},
    {MakeHResult(0x889102CB), 715, "resource access denied"},
    {MakeHResult(0x889102CC), 716, "transfer busy"},
    {MakeHResult(0x889102CD), 717, "no such file transfer"},
    {MakeHResult(0x889102CE), 718, "no such destination resource"},
    {MakeHResult(0x889102CF), 719, "destination resource access denied"},
    {MakeHResult(0x889102D0), 720, "cannot process the request"},
    {MakeHResult(0x889202BD), 701, "incompatible protocol info"},
    {MakeHResult(0x889202BE), 702, "incompatible directions"},
    {MakeHResult(0x889202BF), 703, "insufficient network resource"},
    {MakeHResult(0x889202C0), 704, "local restrictions"},
    {MakeHResult(0x889202C1), 705, "access denied"},
    {MakeHResult(0x889202C2), 706, "invalid connection reference"},
    {MakeHResult(0x889202C3), 707, "not in network"},
};

// The rows of one service are contiguous.
constexpr std::span<const UpnpErrorRow> GenericRows(ErrorRows, 2);
// Starts after the 2 generic rows and covers 701 to 720 without 707, which makes 20 - 1 = 19 rows.
constexpr std::span<const UpnpErrorRow> ContentDirectoryRows(ErrorRows + 2, 19);
// 2 + 19 = 21 rows come first, and 21 + 7 = 28 ends exactly at the table's end.
constexpr std::span<const UpnpErrorRow> ConnectionManagerRows(ErrorRows + 21, 7);

const UpnpErrorRow* FindCode(std::span<const UpnpErrorRow> rows, int code)
{
    for (const UpnpErrorRow& row : rows)
        if (row.code == code)
            return &row;
    return nullptr;
}
}

namespace UpnpError {
std::span<const UpnpErrorRow> Rows()
{
    return ErrorRows;
}

const UpnpErrorRow* Find(HRESULT hr)
{
    for (const UpnpErrorRow& row : ErrorRows)
        if (row.hr == hr)
            return &row;
    return nullptr;
}

const UpnpErrorRow* FindByCode(int service, int code)
{
    if (const UpnpErrorRow* generic = FindCode(GenericRows, code))
        return generic;
    // Code 701 gives "no such object" here but "incompatible protocol info" for the
    // ConnectionManager.
    if (service == usiContentDirectory)
        return FindCode(ContentDirectoryRows, code);
    if (service == usiConnectionManager)
        return FindCode(ConnectionManagerRows, code);
    return nullptr;
}
}
