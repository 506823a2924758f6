/*
 * Turns the browse of a grouping container into a postfix search, in which operands come first and
 * each AND joins the two before it. BuildCriteria looks up the parent's rule, adds the class and
 * property terms and closes them with an AND; years and playlists have no rule and are handled by
 * branches of their own. Each helper that adds a condition must leave exactly one operand on the
 * list, or the caller's AND would join the wrong ones.
 */
#include "upnp/services/CategoryBrowse.h"

#include "medialib/store/PredefinedContainers.h"

#include <optional>
#include <string_view>

namespace {

constexpr std::wstring_view kMusicAlbumClass = L"object.container.album.musicAlbum";

// The views point at string literals, so a rule can be copied and returned freely.
struct CategoryRule {
    std::wstring_view className;
    std::wstring_view property;
};

// The grouping containers' children: the class searched and the property that equals
// the child's title.
std::optional<CategoryRule> RuleOfParent(int parentPosition)
{
    switch (parentPosition) {
    case PredefinedMusicAlbum:
        return CategoryRule{L"object.item.audioItem", L"upnp:album"};
    case PredefinedMusicArtist:
        return CategoryRule{kMusicAlbumClass, L"upnp:artist"};
    case PredefinedMusicGenre:
        return CategoryRule{kMusicAlbumClass, L"upnp:genre"};
    case PredefinedPictureAlbum:
        return CategoryRule{L"object.item.imageItem", L"upnp:album"};
    case PredefinedVideoAlbum:
        return CategoryRule{L"object.item.videoItem", L"upnp:album"};
    case PredefinedVideoActor:
        return CategoryRule{L"object.item.videoItem", L"upnp:actor"};
    case PredefinedVideoDirector:
        return CategoryRule{L"object.item.videoItem", L"upnp:director"};
    case PredefinedVideoGenre:
        return CategoryRule{L"object.item.videoItem", L"upnp:genre"};
    // Year and Playlists land here too, as does -1 for a parent or suffix that is not predefined.
    default:
        return std::nullopt;
    }
}

void AddTerm(std::vector<SearchCriterion>& list, std::wstring_view property, UpnpSearchOperator op,
             std::wstring_view value)
{
    SearchCriterion term;
    term.property = property;
    term.value = value;
    term.op = op;
    list.push_back(std::move(term));
}

// Sets only the link, which marks the entry as an operator. Call it only when two complete
// operands stand before it.
void AddAnd(std::vector<SearchCriterion>& list)
{
    SearchCriterion logical;
    logical.link = uloAnd;
    list.push_back(std::move(logical));
}

// property = title, or property exists false for a "[No ...]" container.
void AddPropertyTerm(std::vector<SearchCriterion>& list, std::wstring_view property, bool noValue,
                     std::wstring_view title)
{
    // The title of a "[No ...]" container is a label and not a stored value, so it is left out of
    // the search.
    if (noValue)
        AddTerm(list, property, usoExistsFalse, L"");
    else
        AddTerm(list, property, usoEqual, title);
}

// Leaves one operand in every case: a single term, or two terms already joined by their AND. The
// ranges include their start and exclude their end, so 1979-12-31 falls in the 1970s and
// 1980-01-01 in the 1980s, with no date in both.
void AddDecadeTerms(std::vector<SearchCriterion>& list, int objectPosition)
{
    auto from = [&](std::wstring_view date) { AddTerm(list, L"dc:date", usoGreaterOrEqual, date); };
    auto before = [&](std::wstring_view date) { AddTerm(list, L"dc:date", usoLess, date); };
    auto between = [&](std::wstring_view first, std::wstring_view end) {
        from(first);
        before(end);
        AddAnd(list);
    };
    switch (objectPosition) {
    case PredefinedYearBefore1970:
        before(L"1970-01-01");
        break;
    case PredefinedYear1970s:
        between(L"1970-01-01", L"1980-01-01");
        break;
    case PredefinedYear1980s:
        between(L"1980-01-01", L"1990-01-01");
        break;
    case PredefinedYear1990s:
        between(L"1990-01-01", L"2000-01-01");
        break;
    case PredefinedYearAfter2000:
        from(L"2000-01-01");
        break;
    // Any other position below Year becomes a search for albums that have no date.
    default:
        AddTerm(list, L"dc:date", usoExistsFalse, L"");
        break;
    }
}

}

bool CategoryBrowse::BuildCriteria(const CategoryBrowseFacts& facts, std::vector<SearchCriterion>* criteria)
{
    std::vector<SearchCriterion>& list = *criteria;
    list.clear();
    if (const std::optional<CategoryRule> rule = RuleOfParent(facts.parentPosition)) {
        AddTerm(list, L"upnp:class", usoDerivedFrom, rule->className);
        AddPropertyTerm(list, rule->property, facts.noValue, facts.title);
        AddAnd(list);
        // The second id only narrows the search, so its property is used and its class is not.
        // Album "Blue" with artist "Ann" gives: class, album = "Blue", AND, artist = "Ann", AND. A
        // suffix without a rule adds nothing.
        if (const std::optional<CategoryRule> suffixRule = RuleOfParent(facts.suffixParentPosition)) {
            AddPropertyTerm(list, suffixRule->property, facts.suffixNoValue, facts.suffixTitle);
            AddAnd(list);
        }
        return true;
    }
    if (facts.parentPosition == PredefinedMusicYear) {
        AddTerm(list, L"upnp:class", usoDerivedFrom, kMusicAlbumClass);
        // For the 1980s the list becomes: class, date >= 1980-01-01, date < 1990-01-01, AND, AND.
        // The first AND closes the range and the second joins it to the class.
        AddDecadeTerms(list, facts.objectPosition);
        AddAnd(list);
        return true;
    }
    // Tests the browsed object itself and not its parent, because the playlists container is the
    // one being opened.
    if (facts.objectPosition == PredefinedPlaylists) {
        AddTerm(list, L"upnp:class", usoDerivedFrom, L"object.container.playlistContainer");
        return true;
    }
    return false;
}
