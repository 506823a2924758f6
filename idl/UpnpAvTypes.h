#pragma once
// The plain argument types of the ContentDirectory and ConnectionManager interfaces: the
// enumerated values, parsed search and sort criteria, filter entries and tag-value slots.
// Their text forms are read and written by the avvocab library.
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MediaElement;

// The relational operators of search criteria.
enum UpnpSearchOperator : int {
    usoEqual = 0,
    usoNotEqual = 1,
    usoLess = 2,
    usoLessOrEqual = 3,
    usoGreater = 4,
    usoGreaterOrEqual = 5,
    usoContains = 6,
    usoDoesNotContain = 7,
    usoDerivedFrom = 8,
    // "exists" with "true".
    usoExists = 9,
    // "exists" with "false"; it has no keyword of its own.
    usoExistsFalse = 10,
    usoNone = 12,
};

// The logical operators of search criteria.
enum UpnpLogicalOperator : int {
    uloAnd = 0,
    uloOr = 1,
    uloNone = 3,
};

enum UpnpDirection : int {
    udOutput = 0,
    udInput = 1,
};

enum UpnpConnectionStatus : int {
    ucsOK = 0,
    ucsContentFormatMismatch = 1,
    ucsInsufficientBandwidth = 2,
    ucsUnreliableChannel = 3,
    ucsUnknown = 4,
};

enum UpnpBrowseFlag : int {
    ubfBrowseMetadata = 0,
    ubfBrowseDirectChildren = 1,
};

enum UpnpTransferStatus : int {
    utsInProgress = 0,
    utsStopped = 1,
    utsError = 2,
    utsCompleted = 3,
};

// One entry of a parsed search-criteria list, which is in postfix order. A relational
// term has an operator 0 to 10 and link -1; a logical entry has empty strings, operator
// usoNone and link uloAnd or uloOr, combining the two results before it. An empty list
// means everything.
struct SearchCriterion {
    // "upnp:class", "dc:title", ...; empty when only an attribute was named.
    std::wstring property;
    // The part after "@"; empty when none.
    std::wstring attribute;
    // Unquoted, with its backslash escapes removed.
    std::wstring value;
    UpnpSearchOperator op = usoNone;
    int link = -1;
};

// One key of the SortCriteria argument.
struct SortCriterion {
    std::wstring property;
    // Empty when the key names no attribute.
    std::wstring attribute;
    bool ascending = true;
};

// One {element name, attribute name} entry of the Filter argument.
struct UpnpFilterEntry {
    std::wstring element;
    // Empty when the entry names no attribute.
    std::wstring attribute;
};

// The Filter argument; none stands for "*".
using UpnpFilterList = std::optional<std::vector<UpnpFilterEntry>>;

// The CurrentTagValue and NewTagValue arguments of UpdateObject: one slot per entry; a
// null slot stands for an empty entry.
using UpnpTagValueList = std::vector<std::unique_ptr<MediaElement>>;
