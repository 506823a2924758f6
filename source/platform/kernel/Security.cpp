#include "platform/kernel/Security.h"

unsigned int FileModeFromAttributes(const SECURITY_ATTRIBUTES* attributes)
{
    if (attributes == nullptr || attributes->lpSecurityDescriptor == nullptr)
        return OWNER_ONLY_FILE_MODE;
    return attributes->lpSecurityDescriptor->fileMode & 0666;
}
