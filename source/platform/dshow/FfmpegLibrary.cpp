/*
 * Loads FFmpeg's shared libraries at run time and collects the functions the program uses in one
 * table. The first call of LoadFfmpeg or Ffmpeg does the loading; its result, good or bad, is kept
 * for the life of the process and not tried again. Call LoadFfmpeg first and use the table only
 * after S_OK.
 */
#include "platform/dshow/FfmpegLibrary.h"

#include <dlfcn.h>

#include <array>
#include <string>

#include "platform/dshow/MediaLog.h"
#include "platform/kernel/LastError.h"

namespace {

// The extra macro level expands the version macro before it becomes text: a major version of 61
// gives "libavcodec.so.61". A direct # would yield the macro's name.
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

// An empty failure text means success, so each failing path must set one.
struct LoadedFfmpeg {
    FfmpegApi api;
    std::string failure;
};

void* FindFunction(const std::array<void*, kLibraries.size()>& handles, const char* name)
{
    for (void* handle : handles) {
        if (void* function = ::dlsym(handle, name))
            return function;
    }
    return nullptr;
}

LoadedFfmpeg Load()
{
    LoadedFfmpeg loaded;
    std::array<void*, kLibraries.size()> handles{};
    for (size_t index = 0; index < kLibraries.size(); ++index) {
        // Never unloaded: FFmpeg's objects and its log callback live as long as the process.
        handles[index] = ::dlopen(kLibraries[index], RTLD_NOW | RTLD_LOCAL);
        if (!handles[index]) {
            const char* error = ::dlerror();
            // dlerror may return null; the library name then keeps the text from being empty.
            loaded.failure = error != nullptr ? error : kLibraries[index];
            return loaded;
        }
    }
// decltype takes the pointer type from FFmpeg's own declaration without evaluating it, so the name
// adds no link dependency.
#define LUMARO_FFMPEG_FIND(name)                                                                                       \
    loaded.api.name = reinterpret_cast<decltype(&::name)>(FindFunction(handles, #name));                               \
    if (!loaded.api.name) {                                                                                            \
        loaded.failure = std::string("FFmpeg lacks ") + #name;                                                         \
        return loaded;                                                                                                 \
    }
    LUMARO_FFMPEG_FUNCTIONS(LUMARO_FFMPEG_FIND)
#undef LUMARO_FFMPEG_FIND
    return loaded;
}

const LoadedFfmpeg& Loaded()
{
    // A local static is initialised once even when several threads arrive together; the others
    // wait for it.
    static const LoadedFfmpeg loaded = [] {
        LoadedFfmpeg result = Load();
        if (result.failure.empty())
            RouteMediaLog(result.api);
        else
            SendToMediaLog("Cannot load FFmpeg: " + result.failure);
        return result;
    }();
    return loaded;
}

} // namespace

HRESULT LoadFfmpeg()
{
    return Loaded().failure.empty() ? S_OK : HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
}

const FfmpegApi& Ffmpeg()
{
    return Loaded().api;
}
