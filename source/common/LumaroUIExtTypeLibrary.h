#pragma once
// The program's own type library, LumaroUIExt: the enumerations scripts may name.
#include "platform/com/Guid.h"

inline constexpr GUID LIBID_LumaroUIExt = MakeGuid("E859023A-D81F-461B-A2E4-8F82CEDC60E9");

// Registers LumaroUIExt 1.0 with the script layer (SuffixType, MediaScanPathType,
// SourceType, MonitorMode, AutoPlaylistType, LocalDriveType, the player's PlayStartMethod,
// PlayDriveKind, AviDecode and PlayerMode, OSDScreenMode, MBSTYLE,
// NotificationReturnType, ShutdownMethod, VMSG); programs and tests call it
// at start.
void RegisterLumaroUIExtTypeLibrary();
