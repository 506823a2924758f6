#include "platform/mediafile/FfmpegLibrary.h"

#include <dlfcn.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <array>
#include <mutex>
#include <string>
#include <utility>

#include "platform/kernel/LastError.h"
#include "platform/mediafile/MediaLog.h"

namespace {

#define LUMARO_SONAME(library, major) "lib" #library ".so." LUMARO_STRINGIFY(major)
#define LUMARO_STRINGIFY(value) LUMARO_STRINGIFY_TEXT(value)
#define LUMARO_STRINGIFY_TEXT(value) #value

// The libraries of the functions; each brings libavutil with it.
constexpr std::array<const char*, 4> kLibraries = {
    LUMARO_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR),
    LUMARO_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR),
    LUMARO_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR),
    LUMARO_SONAME(swresample, LIBSWRESAMPLE_VERSION_MAJOR),
};

using LibraryHandles = std::array<void*, kLibraries.size()>;

// What the process holds of FFmpeg. The functions change only while nobody may call
// them: at a load, and at an unload when no hold is taken and nothing pinned them.
struct FfmpegLibraryState {
    std::mutex lock;
    FfmpegApi api;
    LibraryHandles handles{};
    bool loaded = false;
    // Loaded through LoadFfmpeg: never unloaded.
    bool pinned = false;
    size_t holds = 0;
    // A failed load is not tried again.
    std::string failure;
};

FfmpegLibraryState& State()
{
    static FfmpegLibraryState state;
    return state;
}

void* FindFunction(const LibraryHandles& handles, const char* name)
{
    for (void* handle : handles) {
        if (void* function = ::dlsym(handle, name))
            return function;
    }
    return nullptr;
}

void CloseLibraries(LibraryHandles& handles)
{
    for (auto handle = handles.rbegin(); handle != handles.rend(); ++handle) {
        if (*handle)
            ::dlclose(*handle);
        *handle = nullptr;
    }
}

// What the constructors of the libraries FFmpeg brings allocate is theirs until the
// process ends; an unload loses it (a few hundred bytes each time), which the leak
// check of a sanitizer build is not to report.
class ConstructorAllocations {
public:
    ConstructorAllocations()
    {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
    }
    ~ConstructorAllocations()
    {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    }
    ConstructorAllocations(const ConstructorAllocations&) = delete;
    ConstructorAllocations& operator=(const ConstructorAllocations&) = delete;
};

std::string OpenLibraries(LibraryHandles& handles, FfmpegApi& api)
{
    const ConstructorAllocations unchecked;
    for (size_t index = 0; index < kLibraries.size(); ++index) {
        handles[index] = ::dlopen(kLibraries[index], RTLD_NOW | RTLD_LOCAL);
        if (!handles[index]) {
            const char* error = ::dlerror();
            return error != nullptr ? error : kLibraries[index];
        }
    }
#define LUMARO_FFMPEG_FIND(name)                                                                                       \
    api.name = reinterpret_cast<decltype(&::name)>(FindFunction(handles, #name));                                      \
    if (!api.name)                                                                                                     \
        return std::string("FFmpeg lacks ") + #name;
    LUMARO_FFMPEG_FUNCTIONS(LUMARO_FFMPEG_FIND)
#undef LUMARO_FFMPEG_FIND
    return {};
}

// Under the state's lock.
HRESULT EnsureLoaded(FfmpegLibraryState& state)
{
    if (state.loaded)
        return S_OK;
    if (!state.failure.empty())
        return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    state.failure = OpenLibraries(state.handles, state.api);
    if (!state.failure.empty()) {
        CloseLibraries(state.handles);
        state.api = {};
        SendToMediaLog("Cannot load FFmpeg: " + state.failure);
        return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    }
    RouteMediaLog(state.api);
    state.loaded = true;
    return S_OK;
}

} // namespace

HRESULT LoadFfmpeg()
{
    FfmpegLibraryState& state = State();
    const std::lock_guard guard(state.lock);
    const HRESULT hr = EnsureLoaded(state);
    if (SUCCEEDED(hr))
        state.pinned = true;
    return hr;
}

const FfmpegApi& Ffmpeg()
{
    return State().api;
}

FfmpegHold::~FfmpegHold()
{
    Drop();
}

HRESULT FfmpegHold::Take()
{
    if (taken_)
        return S_OK;
    FfmpegLibraryState& state = State();
    const std::lock_guard guard(state.lock);
    const HRESULT hr = EnsureLoaded(state);
    if (SUCCEEDED(hr)) {
        ++state.holds;
        taken_ = true;
    }
    return hr;
}

void FfmpegHold::Drop()
{
    if (!std::exchange(taken_, false))
        return;
    FfmpegLibraryState& state = State();
    const std::lock_guard guard(state.lock);
    --state.holds;
}

bool ReleaseUnusedFfmpeg()
{
    FfmpegLibraryState& state = State();
    const std::lock_guard guard(state.lock);
    if (!state.loaded || state.pinned || state.holds > 0)
        return false;
    CloseLibraries(state.handles);
    state.api = {};
    state.loaded = false;
    return true;
}
