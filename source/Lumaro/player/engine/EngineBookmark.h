#pragma once
// One bookmark of the playing item as the player hands the list to ecPlayBookmark
// (inPointer: a const std::vector<EngineBookmark>*).
#include "platform/com/HResult.h"

#include <string>

struct EngineBookmark {
    std::wstring name;
    LONG seconds = 0;
};
