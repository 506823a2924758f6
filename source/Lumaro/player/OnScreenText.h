#pragma once
// The player's on-screen texts (a DVD's subtitle and angle, its title and chapter, the
// slideshow's place) in the interface language. The page engine hands over its string
// table whenever it loads a language; the player's engines format their texts from it on
// their own threads. A text the table lacks keeps its built-in English.
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>

using OnScreenStrings = std::unordered_map<std::wstring, std::wstring>;

// Replaces the table the texts come from.
void SetOnScreenStrings(OnScreenStrings strings);

// The string of that id (english without one), with "%1", "%2"... replaced by the inserts.
std::wstring OnScreenText(const wchar_t* id, const wchar_t* english, std::initializer_list<std::wstring> inserts = {});
