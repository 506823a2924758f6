#pragma once
// The install phase's DirectX step: is Direct3D 9.0c usable with a sufficient
// driver, and, with a user there, the web set-up offer, the video-memory warning
// and the driver-page offer.
#include "LumaroInstallAction/InstallContext.h"
#include "platform/com/HResult.h"

#include <string>

// The first word of the vendor table (3dfx, ati, intel, matrox, nvidia, powervr,
// via, s3, sis, trident, xgi) that is a whole word of the lower-cased adapter
// description (words are runs of letters and digits); empty when none is.
std::wstring FindVendorWord(const std::string& description);

// Video memory as the warning judges it: rounded up to a multiple of 8 MB when
// at most 16 MB, of 32 MB when at most 64 MB, of 64 MB above; 0 stays 0.
ULONGLONG RoundVideoMemory(ULONGLONG bytes);

// Runs the DirectX loop; its dialogs and the web set-up only at UI levels above 2.
void RunDirectXCheck(const InstallContext& context);
