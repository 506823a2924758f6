#pragma once
// The product text of the main program's control point: its User-Agent on every
// request it sends and the Server of its event server's answers.
#include <string_view>

inline constexpr std::string_view ControlPointUserAgent = "WINDOWS, UPnP/1.0, Intel MicroStack/1.0.1783, Lumaro";
