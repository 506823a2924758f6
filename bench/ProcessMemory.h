#pragma once
// The resident memory of running processes, read from /proc.
#include <sys/types.h>

namespace bench {

// VmRSS of the process and all its descendants, in kilobytes; 0 when none is found.
long TreeRssKilobytes(pid_t root);

}
