/*
 * Offers one shared writer that files nothing: each request succeeds with container id -1 and
 * leaves the value unchanged.
 */
#include "medialib/store/import/CategoryWriter.h"

namespace {

class NullCategoryWriter final : public CategoryWriter {
public:
    HRESULT FindOrCreateCategoryContainer(int, bool, bool, CategoryValue&, std::int64_t* containerId) override
    {
        *containerId = -1;
        return S_OK;
    }
};

}

CategoryWriter& GetNullCategoryWriter()
{
    // Built on the first call and then shared; it has no state.
    static NullCategoryWriter writer;
    return writer;
}
