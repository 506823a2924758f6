#include "medialib/LocaleCollation.h"

#include "common/TextEncoders.h"
#include "platform/text/Utf.h"

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>

namespace {

// The collation's context, one per connection. A connection is used by one thread
// only, so the decode buffers are reused without a lock.
struct LocaleCollation {
    LCID lcid;
    std::wstring left;
    std::wstring right;
};

int CompareLocale(void* context, int leftLength, const void* left, int rightLength, const void* right)
{
    auto* collation = static_cast<LocaleCollation*>(context);
    collation->left = Utf8ToWide(std::string_view(static_cast<const char*>(left), static_cast<size_t>(leftLength)));
    collation->right = Utf8ToWide(std::string_view(static_cast<const char*>(right), static_cast<size_t>(rightLength)));
    return LocaleCompareString(collation->lcid, collation->left, collation->right);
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
    const int result = sqlite3_create_collation_v2(connection, "localecmp", SQLITE_UTF8, collation.get(),
                                                   CompareLocale, DestroyCollation);
    // On success SQLite owns the context and destroys it with the connection; on
    // failure it does not call the destructor, so the context stays ours.
    if (result == SQLITE_OK)
        collation.release();
    return result;
}
