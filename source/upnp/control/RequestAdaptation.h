#pragma once
// Fitting Browse and Search requests to media servers that are not the system's own.
// Those servers know neither the system's private properties (names beginning
// "upnp:lmr") nor its own object classes, and they refuse sorting or searching on
// properties outside the capabilities they announced. For the system's own servers
// nothing changes.
//
// Search criteria are postfix lists. Terms that such a server cannot match become the
// internal constants true or false (never written), and the list is folded: what
// remains is sent, a constant true becomes "*" (everything), and a constant false
// means nothing there can match, so the Search is not sent at all. A list that does
// not form exactly one expression is left as it was, so that the server's own error
// answers it.
#include "avvocab/UpnpSortCriteria.h"
#include "idl/UpnpAvTypes.h"
#include "upnp/UpnpArgValue.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The operators of the two constants that folding works with.
inline constexpr UpnpSearchOperator usoConstantTrue = static_cast<UpnpSearchOperator>(13);
inline constexpr UpnpSearchOperator usoConstantFalse = static_cast<UpnpSearchOperator>(14);

// A server's sort or search capabilities: nothing until its answer is received; then
// either everything ("*") or the texts "property" and "property@attribute", kept in
// code-point order for bisection.
class ServerCapabilities {
public:
    void Take(bool all, const std::wstring* capabilities, std::size_t count);
    bool Received() const { return received_; }
    bool All() const { return all_; }
    bool Contains(const std::wstring& text) const;
    // The capability tests: yes before the answer, after "*", and for a listed text.
    bool Allows(const std::wstring& property, const std::wstring& attribute) const;

private:
    bool received_ = false;
    bool all_ = false;
    std::vector<std::wstring> sorted_;
};

namespace RequestAdaptation {

// A property of the system's own ("upnp:lmr..."), case-sensitive.
bool IsOwnProperty(std::wstring_view property);
// One of the system's own object classes, compared exactly.
bool IsOwnClass(std::wstring_view className);
// "property", or "property@attribute" when the attribute is not empty.
std::wstring CapabilityText(const std::wstring& property, const std::wstring& attribute);

// For a foreign server: drops own properties from the filter.
void TrimFilter(UpnpFilterList& filter, bool ownServer);
// For a foreign server: drops own properties, and (unless it sorts on everything)
// every key outside its sort capabilities, all of them before they are known.
void TrimSortCriteria(std::vector<SortCriterion>& criteria, bool ownServer, const ServerCapabilities& sortable);
// For a foreign server: replaces the terms it cannot match and folds the list; false
// when nothing can match there and the Search is not to be sent.
bool AdaptSearchCriteria(std::vector<SearchCriterion>& criteria, bool ownServer, const ServerCapabilities& searchable);

// The result of folding a list that is not one well-formed expression.
inline constexpr std::ptrdiff_t FoldMalformed = -2;
// Folds the postfix expression whose root is list[end] into output (appended) and
// answers the position just before the expression (-1 when it starts the list), or
// FoldMalformed when an operand is missing. Reads nothing outside the list.
std::ptrdiff_t FoldSearchCriteria(const std::vector<SearchCriterion>& list, std::ptrdiff_t end,
                                  std::vector<SearchCriterion>& output);

}
