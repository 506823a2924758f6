/*
 * Rewrites filters, sort keys and search criteria so that a foreign server can accept them. For a
 * search, AdaptSearchCriteria works on a copy: it swaps unmatchable terms for constants, folds the
 * postfix list from its last entry backwards, and then keeps the remainder, clears the criteria or
 * reports that no search is needed. The server's capabilities arrive through Take, and the sort
 * and search steps consult them.
 */
#include "upnp/control/RequestAdaptation.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::wstring_view OwnPropertyPrefix = L"upnp:lmr";
constexpr std::wstring_view ClassProperty = L"upnp:class";

// The size must match the number of entries: with fewer, the rest would be empty views and
// IsOwnClass would accept an empty class text. Entries are compared whole, so a class derived from
// one of them does not match.
constexpr std::array<std::wstring_view, 19> OwnClasses = {
    L"object.item.cdimg",
    L"object.item.audioItem.audioBroadcast.live365",
    L"object.item.videoItem.movie.cdimg",
    L"object.item.videoItem.cdimg",
    L"object.item.videoItem.musicVideoClip.cdimg",
    L"object.container.cd",
    L"object.item.cdtrack",
    L"object.container.dvd",
    L"object.item.dvdchapter",
    L"object.item.vcd",
    L"object.item.disk",
    L"object.item.unknowndrive",
    L"object.item.playlistext",
    L"object.item.autoplaylist",
    L"object.item.bookmark",
    L"object.item.qan",
    L"object.item.mediadata",
    L"object.container.data",
    L"object.item.playlistItemStub",
};

enum class Folded { True, False, Open };

// Only a list of exactly one constant counts as decided. Folding removes constants from inside
// larger expressions, so a longer list is still open.
Folded Classify(const std::vector<SearchCriterion>& expression)
{
    if (expression.size() == 1 && expression[0].op == usoConstantTrue)
        return Folded::True;
    if (expression.size() == 1 && expression[0].op == usoConstantFalse)
        return Folded::False;
    return Folded::Open;
}

SearchCriterion Constant(bool value)
{
    SearchCriterion constant;
    constant.op = value ? usoConstantTrue : usoConstantFalse;
    return constant;
}

void Append(std::vector<SearchCriterion>& output, std::vector<SearchCriterion>&& piece)
{
    std::move(piece.begin(), piece.end(), std::back_inserter(output));
}

bool IsLogical(const SearchCriterion& entry)
{
    return entry.op == usoNone && (entry.link == uloAnd || entry.link == uloOr);
}

// The term as the server can take it: itself, or a constant.
void ReplaceUnmatchable(SearchCriterion& term, const ServerCapabilities& searchable)
{
    const bool notEqual = term.op == usoNotEqual;
    // A foreign server has no such property, so a != test on it holds for its objects and becomes
    // true, while any other operator becomes false.
    if (RequestAdaptation::IsOwnProperty(term.property)) {
        term = Constant(notEqual);
        return;
    }
    // Here != becomes false as well, since the server would refuse the property whatever the
    // operator.
    if (!searchable.All() && !searchable.Contains(RequestAdaptation::CapabilityText(term.property, term.attribute))) {
        term = Constant(false);
        return;
    }
    // Foreign objects do not carry an own class: upnp:class = "object.container.dvd" becomes
    // false, and the != form becomes true.
    if (term.property == ClassProperty && term.attribute.empty() && RequestAdaptation::IsOwnClass(term.value))
        term = Constant(notEqual);
}

} // namespace

// Replaces what an earlier answer left; a null array counts as an empty list.
void ServerCapabilities::Take(bool all, const std::wstring* capabilities, std::size_t count)
{
    received_ = true;
    all_ = all;
    sorted_.clear();
    for (std::size_t at = 0; capabilities && at < count; ++at)
        if (!capabilities[at].empty())
            sorted_.push_back(capabilities[at]);
    std::sort(sorted_.begin(), sorted_.end());
}

bool ServerCapabilities::Contains(const std::wstring& text) const
{
    return std::binary_search(sorted_.begin(), sorted_.end(), text);
}

bool ServerCapabilities::Allows(const std::wstring& property, const std::wstring& attribute) const
{
    // TrimSortCriteria and ReplaceUnmatchable ask All and Contains instead, which both say no
    // until Take has run.
    return !received_ || all_ || Contains(RequestAdaptation::CapabilityText(property, attribute));
}

namespace RequestAdaptation {

bool IsOwnProperty(std::wstring_view property)
{
    return property.substr(0, OwnPropertyPrefix.size()) == OwnPropertyPrefix;
}

bool IsOwnClass(std::wstring_view className)
{
    return std::find(OwnClasses.begin(), OwnClasses.end(), className) != OwnClasses.end();
}

std::wstring CapabilityText(const std::wstring& property, const std::wstring& attribute)
{
    return attribute.empty() ? property : property + L"@" + attribute;
}

void TrimFilter(UpnpFilterList& filter, bool ownServer)
{
    if (ownServer || !filter)
        return;
    std::erase_if(*filter, [](const UpnpFilterEntry& entry) { return IsOwnProperty(entry.element); });
}

void TrimSortCriteria(std::vector<SortCriterion>& criteria, bool ownServer, const ServerCapabilities& sortable)
{
    if (ownServer)
        return;
    std::erase_if(criteria, [&](const SortCriterion& entry) {
        return IsOwnProperty(entry.property)
            || (!sortable.All() && !sortable.Contains(CapabilityText(entry.property, entry.attribute)));
    });
}

// The right operand ends just before the operator, so it is folded first, and the position it
// returns is where the left one ends. For A B And with end 2, the right call reads entry 1 and
// returns 0, then the left call reads entry 0 and returns -1. Nothing is appended to output when
// an operand is malformed.
std::ptrdiff_t FoldSearchCriteria(const std::vector<SearchCriterion>& list, std::ptrdiff_t end,
                                  std::vector<SearchCriterion>& output)
{
    if (end < 0 || end >= static_cast<std::ptrdiff_t>(list.size()))
        return FoldMalformed;
    const SearchCriterion& root = list[static_cast<std::size_t>(end)];
    if (!IsLogical(root)) {
        output.push_back(root);
        return end - 1;
    }
    std::vector<SearchCriterion> right;
    const std::ptrdiff_t beforeRight = FoldSearchCriteria(list, end - 1, right);
    if (beforeRight == FoldMalformed)
        return FoldMalformed;
    std::vector<SearchCriterion> left;
    const std::ptrdiff_t beforeLeft = FoldSearchCriteria(list, beforeRight, left);
    if (beforeLeft == FoldMalformed)
        return FoldMalformed;
    const Folded leftValue = Classify(left);
    const Folded rightValue = Classify(right);
    const bool isAnd = root.link == uloAnd;
    // The absorbing constant decides; the neutral one leaves the other side.
    const Folded absorbing = isAnd ? Folded::False : Folded::True;
    const Folded neutral = isAnd ? Folded::True : Folded::False;
    if (leftValue == absorbing || rightValue == absorbing) {
        output.push_back(Constant(!isAnd));
    } else if (leftValue == neutral) {
        // With both sides neutral this appends the neutral constant itself, so true And true stays
        // true.
        Append(output, std::move(right));
    } else if (rightValue == neutral) {
        Append(output, std::move(left));
    } else {
        Append(output, std::move(left));
        Append(output, std::move(right));
        output.push_back(root);
    }
    return beforeLeft;
}

bool AdaptSearchCriteria(std::vector<SearchCriterion>& criteria, bool ownServer, const ServerCapabilities& searchable)
{
    if (ownServer || criteria.empty())
        return true;
    // The caller's list stays untouched until folding has succeeded.
    std::vector<SearchCriterion> replaced = criteria;
    for (SearchCriterion& entry : replaced)
        if (!IsLogical(entry))
            ReplaceUnmatchable(entry, searchable);
    std::vector<SearchCriterion> folded;
    // Anything but -1 means a missing operand or leftover entries: two terms A B without an
    // operator return 0.
    if (FoldSearchCriteria(replaced, static_cast<std::ptrdiff_t>(replaced.size()) - 1, folded) != -1)
        return true;
    switch (Classify(folded)) {
    case Folded::True:
        // An empty list is how "match everything" is passed on.
        criteria.clear();
        return true;
    case Folded::False:
        return false;
    case Folded::Open:
        criteria = std::move(folded);
        return true;
    }
    return true;
}

}
