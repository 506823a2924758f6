#pragma once
// Tests on dotted upnp:class names.
#include <string_view>

namespace MediaClass {

// True when className is classPrefix or lies below it: "object.item" is a prefix of
// "object.item.videoItem" but not of "object.itemx".
bool IsPrefixOf(std::wstring_view className, std::wstring_view classPrefix);

}
