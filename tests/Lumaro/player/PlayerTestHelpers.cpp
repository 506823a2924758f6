#include "PlayerTestHelpers.h"

#include <gtest/gtest.h>

namespace player_test {

PlayerHandle StartedPlayer(EventFrame& frame, OSDScreenMode method)
{
    PlayerObject* player = nullptr;
    EXPECT_EQ(Player::Create(&frame, &player), S_OK);
    EXPECT_EQ(Player::Start(player, method, L"/data/", L"/program/FilterPrefs.xml", L"/data/FilterPrefs.xml"), S_OK);
    return PlayerHandle(player);
}

}
