#pragma once
// The five name tables of the input maps: the command names, the Xcard remote's
// buttons, the virtual keys (with their "VK_" prefix), the application commands and
// the media remote's extra buttons. Map files must spell the names exactly so.
#include "Lumaro/shell/NameTable.h"

std::span<const NameTableRow> VmsgNames();
std::span<const NameTableRow> XcardButtonNames();
std::span<const NameTableRow> VirtualKeyNames();
std::span<const NameTableRow> AppCommandNames();
std::span<const NameTableRow> MediaRemoteButtonNames();
