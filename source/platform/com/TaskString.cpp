/*
 * Keeps a private task-memory copy of a text; both copy operations go through Assign.
 */
#include "platform/com/TaskString.h"

#include "platform/com/TaskMem.h"

#include <cwchar>

TaskString::TaskString(const TaskString& other)
{
    Assign(other.text_);
}

TaskString& TaskString::operator=(const TaskString& other)
{
    if (this != &other)
        Assign(other.text_);
    return *this;
}

TaskString::~TaskString()
{
    CoTaskMemFree(text_);
}

wchar_t* CopyTaskText(const wchar_t* text)
{
    if (!text)
        return nullptr;
    const size_t length = std::wcslen(text);
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((length + 1) * sizeof(wchar_t)));
    if (copy)
        std::wmemcpy(copy, text, length + 1);
    return copy;
}

void TaskString::Assign(const wchar_t* text)
{
    // Copying before freeing lets text point into the string already held. If the allocation
    // fails, the old text is still freed and the pointer becomes null.
    wchar_t* copy = CopyTaskText(text);
    CoTaskMemFree(text_);
    text_ = copy;
}
