/*
 * Passes ownership of a descriptor along, with -1 for none, so that one owner closes it.
 */
#include "platform/com/UniqueFd.h"

#include <unistd.h>

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other)
        Reset(other.Release());
    return *this;
}

int UniqueFd::Release() noexcept
{
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
}

void UniqueFd::Reset(int descriptor) noexcept
{
    // Resetting to the descriptor already held must not close it.
    if (descriptor_ >= 0 && descriptor_ != descriptor)
        ::close(descriptor_);
    descriptor_ = descriptor;
}
