#pragma once
// libdvdnav and libdvdread in a namespace of their own: their C enumerations take names
// the navigator's interfaces use too (DVD_MENU_Root, DVD_DOMAIN_Title). The C headers
// they include come first, outside it.
#include <inttypes.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/types.h>

namespace dvdlib {
extern "C" {
#include <dvdnav/dvdnav.h>
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
}
} // namespace dvdlib
