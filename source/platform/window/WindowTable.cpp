/*
 * Keeps the process's window classes and its live windows in two maps behind one lock. Lookups
 * hand out shared pointers, so a record taken out of the table lives on for whoever still holds
 * it. Searches for several windows return a copied list, which lets callers run procedures or
 * change the table while they go through it. Handles are given out in rising order, and several
 * searches rely on that to tell older windows from newer ones.
 */
#include "platform/window/WindowTable.h"

#include "platform/kernel/Immortal.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Thread.h"

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <map>
#include <mutex>
#include <unordered_map>

namespace {

// Owns the name text that windowClass.lpszClassName points to once the class is registered. A
// std::map does not move its entries, so that pointer stays good.
struct ClassEntry {
    WNDCLASSW windowClass;
    std::wstring name;
};

struct Tables {
    std::mutex lock;
    ATOM nextAtom = 0xC000;
    std::map<std::wstring, ClassEntry> classes;
    std::uintptr_t nextHandle = 0x10000;
    std::unordered_map<HWND, std::shared_ptr<WindowRecord>> windows;
};

Tables& TheTables()
{
    // Made on the first call, so the tables are ready even for a caller that runs during static
    // initialisation.
    static Immortal<Tables> tables;
    return *tables;
}

// Lower-cases the name so that classes compare without regard to case: "MainWnd" and "MAINWND"
// share the key "mainwnd". The name must not be null.
std::wstring ClassKey(const wchar_t* name)
{
    std::wstring key(name);
    for (wchar_t& c : key)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return key;
}

}

ATOM AddWindowClass(const WNDCLASSW& windowClass)
{
    Tables& tables = TheTables();
    std::lock_guard guard(tables.lock);
    // When the key is taken, try_emplace leaves the first registration untouched.
    const auto [entry, added] = tables.classes.try_emplace(ClassKey(windowClass.lpszClassName),
                                                           ClassEntry{windowClass, windowClass.lpszClassName});
    if (!added) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    // The caller's name text need not outlive the call.
    entry->second.windowClass.lpszClassName = entry->second.name.c_str();
    // The menu name's text is not copied, so its pointer could outlive the text and is dropped.
    entry->second.windowClass.lpszMenuName = nullptr;
    // Reached only on success, so a failed registration uses up no atom.
    return tables.nextAtom++;
}

// The copy's lpszClassName points into the table, which is sound because classes are never removed
// from it.
bool FindWindowClass(const wchar_t* name, WNDCLASSW* windowClass, std::wstring* registeredName)
{
    Tables& tables = TheTables();
    std::lock_guard guard(tables.lock);
    const auto found = tables.classes.find(ClassKey(name));
    if (found == tables.classes.end()) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return false;
    }
    *windowClass = found->second.windowClass;
    *registeredName = found->second.name;
    return true;
}

HWND InsertWindow(const std::shared_ptr<WindowRecord>& window)
{
    Tables& tables = TheTables();
    std::lock_guard guard(tables.lock);
    // Set before the record goes into the map, whose key it is; from then on other threads can
    // find the record and read it.
    window->handle = reinterpret_cast<HWND>(tables.nextHandle);
    // Handles run 0x10000, 0x10002, 0x10004 and are not given out again when a window goes, so an
    // old handle does not find a newer window.
    tables.nextHandle += 2;
    tables.windows.emplace(window->handle, window);
    return window->handle;
}

std::shared_ptr<WindowRecord> FindWindowRecord(HWND window)
{
    Tables& tables = TheTables();
    {
        std::lock_guard guard(tables.lock);
        const auto found = tables.windows.find(window);
        if (found != tables.windows.end())
            return found->second;
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
}

std::shared_ptr<WindowRecord> FindOwnWindowRecord(HWND window)
{
    std::shared_ptr<WindowRecord> record = FindWindowRecord(window);
    // A null result has two causes, told apart by the last error: no such window, or a window of
    // another thread.
    if (record && record->threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return record;
}

HWND FindTopLevelWindow(const wchar_t* className, const wchar_t* windowName)
{
    const std::wstring key = ClassKey(className);
    Tables& tables = TheTables();
    std::lock_guard guard(tables.lock);
    HWND first = nullptr;
    for (const auto& [handle, window] : tables.windows) {
        // The map has no useful order, so the lowest handle is kept, which is the oldest match.
        // Children and message-only windows have a parent value and drop out. The window name,
        // unlike the class, must match exactly.
        if (window->parent == nullptr && ClassKey(window->className.c_str()) == key
            && (windowName == nullptr || window->windowName == windowName) && (!first || handle < first))
            first = handle;
    }
    return first;
}

bool IsChildWindow(const WindowRecord& window)
{
    // HWND_MESSAGE marks a message-only window and is no real parent, so walks up through the
    // parents stop there.
    return window.parent != nullptr && window.parent != HWND_MESSAGE;
}

namespace {

// The predicate runs with the table locked, so it must not call the table's functions, which would
// wait for the same lock. Those below only compare fields.
template <typename Predicate>
std::vector<std::shared_ptr<WindowRecord>> WindowsWhere(Predicate predicate)
{
    std::vector<std::shared_ptr<WindowRecord>> found;
    {
        Tables& tables = TheTables();
        std::lock_guard guard(tables.lock);
        for (const auto& [handle, window] : tables.windows) {
            if (predicate(*window))
                found.push_back(window);
        }
    }
    // Handle order is creation order; DeepestWindowAt reads the list backwards to meet the newest
    // child first.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a->handle < b->handle; });
    return found;
}

}

std::vector<std::shared_ptr<WindowRecord>> ChildWindows(HWND parent)
{
    // Finds direct children only; DestroyWindow and DeepestWindowAt reach the deeper ones by
    // calling themselves.
    return WindowsWhere([parent](const WindowRecord& window) { return window.parent == parent; });
}

std::vector<std::shared_ptr<WindowRecord>> WindowsOfThread(DWORD threadId)
{
    return WindowsWhere([threadId](const WindowRecord& window) { return window.threadId == threadId; });
}

void RemoveWindowRecord(HWND window)
{
    Tables& tables = TheTables();
    std::lock_guard guard(tables.lock);
    tables.windows.erase(window);
}

void RemoveWindowsOfThread(DWORD threadId)
{
    Tables& tables = TheTables();
    std::lock_guard guard(tables.lock);
    // Takes all of the thread's windows out under one lock and sends no messages. Records still
    // held elsewhere stay alive, but their handles are no longer found.
    std::erase_if(tables.windows, [threadId](const auto& entry) { return entry.second->threadId == threadId; });
}
