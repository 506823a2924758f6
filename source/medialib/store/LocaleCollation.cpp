#include "medialib/store/LocaleCollation.h"

#include "common/TextEncoders.h"

#include <sqlite3.h>

#include <memory>
#include <string_view>

namespace {

// The collation's context, one per connection.
struct LocaleCollation {
    LCID lcid;
};

int CompareLocale(void* context, int leftLength, const void* left, int rightLength, const void* right)
{
    const auto* collation = static_cast<const LocaleCollation*>(context);
    return LocaleCompareStringUtf8(collation->lcid,
                                   std::string_view(static_cast<const char*>(left), static_cast<size_t>(leftLength)),
                                   std::string_view(static_cast<const char*>(right), static_cast<size_t>(rightLength)));
}

void DestroyCollation(void* context)
{
    const std::unique_ptr<LocaleCollation> owned(static_cast<LocaleCollation*>(context));
}

}

int RegisterLocaleCollation(sqlite3* connection, LCID lcid)
{
    auto collation = std::make_unique<LocaleCollation>();
    collation->lcid = lcid;
    const int result = sqlite3_create_collation_v2(connection, "localecmp", SQLITE_UTF8, collation.get(), CompareLocale,
                                                   DestroyCollation);
    // On success SQLite owns the context and destroys it with the connection; on
    // failure it does not call the destructor, so the context stays ours.
    if (result == SQLITE_OK)
        collation.release();
    return result;
}
