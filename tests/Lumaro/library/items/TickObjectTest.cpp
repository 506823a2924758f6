// Cancel tokens with a time-out on the current clock, driven by a manual clock.
#include "Lumaro/library/items/TickObject.h"
#include "platform/kernel/Clock.h"

#include <gtest/gtest.h>

namespace {

class TickObjectTest : public ::testing::Test {
protected:
    void TearDown() override { SetCurrentClock(nullptr); }

    ComPtr<TickObject> MakeToken(ManualClock& clock)
    {
        SetCurrentClock(&clock);
        ComPtr<TickObject> token;
        EXPECT_EQ(S_OK, TickObject::Create(token.GetAddressOf()));
        return token;
    }

    static bool Cancelled(TickObject& token)
    {
        BOOL cancelled = -1;
        EXPECT_EQ(S_OK, token.IsCancelled(&cancelled));
        return cancelled != FALSE;
    }
};

}

TEST_F(TickObjectTest, TimeOutCancelsFromItsMillisecondOnAlsoAcrossTheTickWrap)
{
    // The second clock starts 100 ms before the low 32 bits of the tick wrap.
    for (ULONGLONG start : {1000000ULL, 0xFFFFFF9CULL}) {
        ManualClock clock(start);
        ComPtr<TickObject> token = MakeToken(clock);
        token->SetTimeout(5000);
        clock.Advance(4999);
        EXPECT_FALSE(Cancelled(*token)) << start;
        clock.Advance(1);
        EXPECT_TRUE(Cancelled(*token)) << start;
        // Cancelled stays cancelled, even with the time-out lifted.
        token->SetTimeout(0);
        EXPECT_TRUE(Cancelled(*token)) << start;
    }
}

TEST_F(TickObjectTest, WithoutTimeOutOnlyTheOwnerCancels)
{
    ManualClock clock;
    ComPtr<TickObject> token = MakeToken(clock);
    clock.Advance(0x7FFFFFFF);
    EXPECT_FALSE(Cancelled(*token));
    token->Cancel();
    EXPECT_TRUE(Cancelled(*token));
    EXPECT_EQ(E_POINTER, TickObject::Create(nullptr));
}
