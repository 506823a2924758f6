/*
 * Looks up a text by id in a shared string table and fills in its inserts. The table is never
 * edited, only swapped for a new one under the lock, so the lock covers just the exchange or copy
 * of a pointer.
 */
#include "Lumaro/player/OnScreenText.h"

#include "platform/text/MessageFormat.h"

#include <memory>
#include <mutex>
#include <vector>

namespace {

// A local static is created on first use, and the language guarantees that happens once even with
// several threads.
std::mutex& TableLock()
{
    static std::mutex lock;
    return lock;
}

// Replaced whole, so a reader keeps the table it took while a new language comes in.
std::shared_ptr<const OnScreenStrings>& Table()
{
    static std::shared_ptr<const OnScreenStrings> table;
    return table;
}

} // namespace

void SetOnScreenStrings(OnScreenStrings strings)
{
    // Built before the lock is taken, so readers don't wait for it.
    auto table = std::make_shared<const OnScreenStrings>(std::move(strings));
    std::lock_guard hold(TableLock());
    Table() = std::move(table);
}

std::wstring OnScreenText(const wchar_t* id, const wchar_t* english, std::initializer_list<std::wstring> inserts)
{
    std::shared_ptr<const OnScreenStrings> table;
    {
        // The copied pointer keeps this table alive, so the lookup and formatting below can run
        // without the lock.
        std::lock_guard hold(TableLock());
        table = Table();
    }
    std::wstring pattern = english;
    if (table) {
        if (auto found = table->find(id); found != table->end())
            pattern = found->second;
    }
    const std::vector<std::wstring> texts(inserts);
    return FormatInserts(pattern, texts);
}
