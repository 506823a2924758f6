/*
 * Keeps a descriptor open for as long as its object lives; Wait is inherited, so it fails with
 * ERROR_INVALID_HANDLE.
 */
#pragma once
// A file handle: an open descriptor.
#include "platform/com/UniqueFd.h"
#include "platform/kernel/KernelObject.h"

#include <utility>

class FileObject : public KernelObject {
public:
    explicit FileObject(UniqueFd descriptor) : descriptor_(std::move(descriptor)) {}
    int Descriptor() const { return descriptor_.Get(); }

private:
    UniqueFd descriptor_;
};
