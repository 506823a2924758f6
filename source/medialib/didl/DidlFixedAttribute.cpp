/*
 * Builds the variant that owns its value: 12 becomes "12", and clearing isBorrowed makes GetValue
 * read ownedValue.
 */
#include "medialib/didl/DidlFixedAttribute.h"

#include "medialib/didl/WellKnownIds.h"

DidlFixedAttribute::DidlFixedAttribute(std::wstring_view name, DWORD number)
        : name(name),
          ownedValue(std::to_wstring(number)),
          isBorrowed(false)
{}

std::wstring_view DidlFixedAttribute::GetNamespace() const
{
    return kDidlLiteNamespace;
}
