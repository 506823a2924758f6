/*
 * Maps skin attribute names to the fields of the list's child records, and finds a class image by
 * trying ever shorter forms of an item's class. Build sorts positions, not records, so it must run
 * again after the images change and before Find.
 */
#include "LumaroControls/ListChildren.h"

#include <algorithm>

const PropertyTable kPaneButtonRecords[5] = {
    {L"icon-button-nosel", ptIcon, SKIN_FIELD(PaneButton, iconNosel)},
    {L"icon-button-focus", ptIcon, SKIN_FIELD(PaneButton, iconFocus)},
    {L"icon-button-pressed", ptIcon, SKIN_FIELD(PaneButton, iconPressed)},
    {L"action", ptString, SKIN_FIELD(PaneButton, action)},
    {L"enabled", ptBoolean, SKIN_FIELD(PaneButton, enabled)},
};

const PropertyTable kClassImageRecords[2] = {
    {L"src", ptIcon, SKIN_FIELD(ClassImage, source)},
    {L"class", ptString, SKIN_FIELD(ClassImage, itemClass)},
};

const PropertyTable kListColumnRecords[5] = {
    {L"margin-text", ptMargin, SKIN_FIELD(ListColumn, marginText)},
    {L"font-nosel", ptFont, SKIN_FIELD(ListColumn, fontNosel)},
    {L"font-sel", ptFont, SKIN_FIELD(ListColumn, fontSel)},
    {L"font-focus", ptFont, SKIN_FIELD(ListColumn, fontFocus)},
    {L"font-pressed", ptFont, SKIN_FIELD(ListColumn, fontPressed)},
};

void ClassImageIndex::Build(const std::vector<ClassImage>& images)
{
    sorted_.clear();
    for (std::size_t index = 0; index < images.size(); ++index)
        sorted_.push_back(index);
    // Stable, so among equal ids the earliest record comes first and is the one Find returns.
    std::stable_sort(sorted_.begin(), sorted_.end(), [&images](std::size_t a, std::size_t b) {
        return std::wstring_view(images[a].id.Get()) < std::wstring_view(images[b].id.Get());
    });
}

const ClassImage* ClassImageIndex::Find(const std::vector<ClassImage>& images, std::wstring_view itemClass) const
{
    // A differing count means the stored positions no longer fit the array; a reorder keeps the
    // count and passes.
    if (sorted_.size() != images.size())
        return nullptr;
    auto idOf = [&images](std::size_t index) { return std::wstring_view(images[index].id.Get()); };
    // Compares ids, not the itemClass field: "a.b.c" tries "a.b.c", "a.b", then "a".
    while (!itemClass.empty()) {
        const auto found =
            std::lower_bound(sorted_.begin(), sorted_.end(), itemClass,
                             [&](std::size_t index, std::wstring_view key) { return idOf(index) < key; });
        // lower_bound yields the first id not below the key, which may be a different one.
        if (found != sorted_.end() && idOf(*found) == itemClass)
            return &images[*found];
        const std::size_t dot = itemClass.rfind(L'.');
        if (dot == std::wstring_view::npos)
            break;
        itemClass = itemClass.substr(0, dot);
    }
    return nullptr;
}
