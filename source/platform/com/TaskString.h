#pragma once
// A task-memory wide string owned by a skin attribute block. It is a single pointer, so the
// host's attribute reader writes it as the string field it is (freeing the old text with
// the task allocator); copies are new allocations.
#include "platform/com/Unknown.h"

// A new task-memory copy of text; null for null text or when memory runs out.
wchar_t* CopyTaskText(const wchar_t* text);

class TaskString {
public:
    TaskString() = default;
    TaskString(const TaskString& other);
    TaskString& operator=(const TaskString& other);
    ~TaskString();

    const wchar_t* Get() const { return text_; }
    // Replaces the text with a copy of text (null clears it).
    void Assign(const wchar_t* text);

private:
    wchar_t* text_ = nullptr;
};
