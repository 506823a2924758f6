#pragma once
// A typed reference to the member of an action object that holds one argument: the
// table-driven reader and writer reach members through it without knowing the class.
// Which alternative a type code takes:
//   0, 3      std::wstring                       13  std::vector<ULONG>
//   1         ULONG                              14  LONGLONG
//   2         LONG                               16  std::optional<std::vector<std::wstring>> (none = "*")
//   4         std::optional<std::vector<UpnpFilterEntry>> (none = "*")
//   5         std::vector<SortCriterion>         17  UpnpTransferStatus
//   6         std::vector<SearchCriterion>       18  std::vector<std::wstring>
//   7, 8, 11  UpnpDirection, UpnpBrowseFlag,     21  bool
//             UpnpConnectionStatus
//   9         UpnpTagValueList
//   10        UpnpCreateElements (the text, and a ready-made object or none)
//   12        UpnpStreamedResult (the receiver of the objects; no text form)
//   15        std::unique_ptr<MediaObject>
#include "avvocab/UpnpFilter.h"
#include "avvocab/UpnpSortCriteria.h"
#include "avvocab/UpnpVocabularies.h"
#include "idl/UpnpAvTypes.h"
#include "platform/com/HResult.h"
#include "upnp/UpnpCreateElements.h"
#include "upnp/UpnpTagValues.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class DidlObjectSink;

// The member of a streamed Result: where the objects read from its DIDL-Lite text go.
struct UpnpStreamedResult {
    DidlObjectSink* receiver = nullptr;
};

using UpnpCapabilityList = std::optional<std::vector<std::wstring>>;

using UpnpArgRef =
    std::variant<std::monostate, std::wstring*, ULONG*, LONG*, LONGLONG*, UpnpDirection*, UpnpBrowseFlag*,
                 UpnpConnectionStatus*, UpnpTransferStatus*, UpnpFilterList*, std::vector<SortCriterion>*,
                 std::vector<SearchCriterion>*, UpnpCapabilityList*, std::vector<std::wstring>*, std::vector<ULONG>*,
                 bool*, UpnpTagValueList*, UpnpCreateElements*, std::unique_ptr<MediaObject>*, UpnpStreamedResult*>;
