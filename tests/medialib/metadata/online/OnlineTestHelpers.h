#pragma once
// What the online lookup tests share: a settable clock, canned service answers, and a
// fixture with its own hives, a test server configured as both services and that clock.
#include "medialib/metadata/online/LookupClock.h"
#include "platform/fs/IsolatedFolders.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace online_test {

// Time moves only when someone sleeps on it; beforeSleep runs first when set.
class SetClock final : public LookupClock {
public:
    SetClock();
    ULONGLONG NowMs() override { return now_.load(); }
    void SleepMs(ULONGLONG milliseconds) override;
    void Advance(ULONGLONG milliseconds) { now_ += milliseconds; }

    std::function<void()> beforeSleep;

private:
    std::atomic<ULONGLONG> now_;
};

struct CannedItem {
    std::string title;
    std::string upc;
    // Element name ("LargeImage", "MediumImage", "SmallImage") and URL; empty for none.
    std::string imageKind;
    std::string imageUrl;
    // Extra children of ItemAttributes and of the item, as XML text.
    std::string attributes;
    std::string more;
};

// An item search answer in the service's namespace.
std::string ItemSearchAnswer(const std::vector<CannedItem>& items);

void SetSetting(const wchar_t* name, const std::string& value);

class OnlineLookupTest : public testing::Test {
protected:
    OnlineLookupTest();
    ~OnlineLookupTest() override;

    // The requests whose target starts with the prefix.
    std::vector<test_support::RecordedRequest> RequestsTo(const std::string& prefix) const;

    folder_test::IsolatedFolders folders;
    test_support::TestHttpServer server;
    SetClock clock;
};

} // namespace online_test
