#pragma once
// The engine's theme and resources: the skin state (the global theme, the plug-in lists
// and the skin folders' resolvers), the theme definitions are read into now, the reading
// of style files, the language's string table, the sounds and their player, the decoded
// image cache, and the resource checkpoints of the page stack.
//
// The font, image and image-texture tables and the atlas are the frame's drawing state;
// the checkpoints record and restore them through the engine. Everything here runs on
// the interface thread unless a comment says otherwise; the tables the page-creation
// worker touches are guarded by the engine lock.
#include "Lumaro/ui/drawing/ImageAtlas.h"
#include "idl/ControlInterfaces.h"
#include "platform/com/Stream.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class DecodedImageCache;
class OsdEngine;
class Page;
class PageDownloader;
class Theme;
class UiSound;
struct EngineSkinState;
struct IOsdFrameLink;
struct IXMLDOMDocument;
struct IXMLDOMElement;
struct ResourceResolver;
struct SoundResource;
struct ThemeSound;

// What a stack entry records of the engine's resources when it is pushed (before its
// page's own resources become global), and what the engine returns to when a
// navigation replaces that entry: the atlas's free rectangles and pages, the lengths
// of the font, image-texture, image and sound tables, and their load counters. A font
// keeps its own made-or-not state, so fonts have no counter.
struct ResourceCheckpoint {
    ImageAtlas::Checkpoint atlas;
    size_t fontCount = 0;
    size_t imageTextureCount = 0;
    size_t imageCount = 0;
    size_t soundCount = 0;
    size_t loadedImageCount = 0;
    size_t packedImageCount = 0;
    size_t loadedTextureCount = 0;
    size_t processedTextureCount = 0;
    LONG loadedSoundCount = 0;
    bool operator==(const ResourceCheckpoint&) const = default;
};

struct EngineSkinStateDeleter {
    void operator()(EngineSkinState* state) const;
};

struct DecodedImageCacheDeleter {
    void operator()(DecodedImageCache* cache) const;
};

struct SoundResourceDeleter {
    void operator()(SoundResource* sound) const;
};
using SoundResourcePtr = std::unique_ptr<SoundResource, SoundResourceDeleter>;

class ThemeResources {
public:
    // The frame's link plays nothing itself: it gives the sound device its window and
    // tells whether the player lets interface sounds play.
    ThemeResources(OsdEngine& engine, IOsdFrameLink* frame);
    ~ThemeResources();
    ThemeResources(const ThemeResources&) = delete;
    ThemeResources& operator=(const ThemeResources&) = delete;

    // Skin wiring: the global theme, the plug-in lists and the skin folders' resolvers,
    // made at their first use (the engine start's plug-in and theme load, on the
    // interface thread).
    EngineSkinState& Skin();
    Theme& GlobalTheme();
    // The skin state goes (the engine's destruction), with the theme's pages and
    // prototypes and the plug-in lists.
    void DestroySkin();
    // The effect extensions let their objects go (the engine's stop routine).
    void ReleaseEffectExtensions();
    // The one resolver of a skin folder (keyed exactly, without a trailing "/").
    ComPtr<ResourceResolver> GetResourceResolver(const std::wstring& folder);
    // The default theme's folder, whose resolver is every skin file's fallback.
    void SetDefaultThemeFolder(const std::wstring& folder);
    // That fallback (resolver B of skin attributes); none before the folder is set.
    ResourceResolver* DefaultResolver();
    // A resource of the image library of the folder whose resolver the engine holds;
    // no stream (E_FAIL) before that folder has a resolver.
    HRESULT LoadImageFromLibrary(const std::wstring& folder, const std::wstring& name, LONG type, IStream** stream);
    // The skin root: themes, mods and language files; ends with "/".
    const std::wstring& ProgramFolder() const { return programFolder_; }
    void SetProgramFolder(std::wstring folder) { programFolder_ = std::move(folder); }

    // The theme that definitions are read into and looked up in now.
    Theme* CurrentTheme() const { return currentTheme_; }
    void SetCurrentTheme(Theme* theme) { currentTheme_ = theme; }

    // Style files (ThemeResourcesStyles.cpp).
    // Opens a skin file, or a web address of a trusted host, as a stream; base receives
    // the folder part (a web address's query and fragment are never part of it). An
    // untrusted host gives 0x88880005, a failed download 0x88880006; failures log
    // "Failed to open " + path.
    HRESULT ResolvePageUrl(const std::wstring& path, PageDownloader* downloader, DWORD flags, std::wstring* base,
                           IStream** stream);
    // Reads a style file into the global theme, or a style file named relative to base
    // (a web address stays as it is) into theme. A file that does not open or parse logs
    // "Failed to load style XML" and the parser's lines, and gives the failure.
    HRESULT LoadStyleFile(const std::wstring& path, ResourceResolver* resolverA, PageDownloader* downloader);
    HRESULT LoadStyleXml(Theme& theme, const std::wstring& fileName, const std::wstring& base,
                         ResourceResolver* resolverA, PageDownloader* downloader);
    // A document whose root is not "style" changes nothing.
    HRESULT ParseStyleDocument(IXMLDOMDocument* document, const std::wstring& base, ResourceResolver* resolverA,
                               Theme& theme, PageDownloader* downloader);
    // Reads the sections into theme, the current theme meanwhile; the first failing
    // section ends the file with its failure.
    HRESULT ParseStyle(IXMLDOMElement* root, const std::wstring& base, ResourceResolver* resolverA, Theme& theme,
                       PageDownloader* downloader);
    // The "controls" section into the current theme: a class whose control no plug-in
    // creates logs "Control class ... cannot be created" and the section goes on.
    HRESULT DefineControls(IXMLDOMElement* section, ResourceResolver* resolverA, ResourceResolver* resolverB);
    // The "pages" section: E_UNEXPECTED for a "page" without "class".
    HRESULT ParsePageClasses(IXMLDOMElement* section, const std::wstring& base, ResourceResolver* resolverA,
                             PageDownloader* downloader);

    // The language (ThemeResourcesLanguage.cpp). Language names are file names of the
    // skin root: an empty name, one holding "/", "\\" or NUL, and "." or ".." are refused.
    // The language's file of the skin root, then those of the mods; S_OK.
    HRESULT LoadStringTables(const std::wstring& language, bool addMissingOnly);
    // Fills the string table from one language file (with addMissingOnly an id already
    // there keeps its text); the load's error when the file cannot be read.
    HRESULT LoadLanguageXml(const std::wstring& path, bool addMissingOnly);
    // Empties and refills the string table (English fills what another language lacks);
    // null is the missing name.
    HRESULT SetLanguage(const wchar_t* language);
    // The interface language's name; empty before one is chosen.
    std::wstring LanguageName() const;
    bool RightToLeftReading() const { return rightToLeft_; }
    // What control sites ask: the language's reading order.
    HRESULT IsRightToLeft(LONG* rightToLeft);
    // The language strings by id, compared exactly.
    std::unordered_map<std::wstring, std::wstring>& StringTable() { return strings_; }
    // A "$" + id + "$" text replaced by the id's string; any other text, and an unknown
    // id, as it is. A new BSTR.
    HRESULT LookupString(const wchar_t* text, BSTR* result) const;

    // Sounds (ThemeResourcesSounds.cpp).
    // Appends a sound to the engine's table; it is loaded by the next LoadPendingSounds.
    SoundResource& AddSound(const std::wstring& name);
    void LoadPendingSounds();
    // Interns a sound by its file name (compared exactly: it is a path); while a page
    // loads, a new sound is also listed for that page, whose load reads it.
    HRESULT AcquireSound(const wchar_t* file, SoundResource** sound);
    // The sounds a page read while it loaded join the table (the page is shown); under
    // the engine lock.
    void AdoptLoadingSounds(Page* page);
    // Lets every sound go (the engine's destruction).
    void DestroySounds();
    // Plays a site's sound: nothing while the focus-change counter is raised, sounds
    // are disabled or muted; a throttled, unforced sound within the guard time is
    // dropped. Either way the guard restarts at 200 ms.
    HRESULT PlaySiteSound(ThemeSound* sound, bool force, bool throttled);
    // Plays a theme sound's wave through the interface-sound player: nothing without a
    // loaded sound or a sound device, nor, unless forced, while the player keeps
    // interface sounds silent.
    HRESULT PlaySound(ThemeSound* sound, bool force);
    // Whether a site's control sound of this kind is throttled; E_INVALIDARG for a kind
    // outside 0 to 5.
    static HRESULT IsThrottledSoundKind(LONG kind, bool* throttled);
    void SetControlSoundsMuted(bool muted) { controlSoundsMuted_ = muted; }
    LONG SoundGuardCountdown() const { return soundGuardCountdown_; }
    void SetSoundGuardCountdown(LONG milliseconds) { soundGuardCountdown_ = milliseconds; }
    // The interface sounds' volume, hundredths of a decibel; the player follows it.
    void SetSoundVolume(LONG volume);
    LONG SoundVolume() const { return soundVolume_; }
    // The interface sound device, unless sound is disabled or it exists.
    HRESULT OpenSoundDevice();
    // The interface-sound player; none while no device is open.
    const UiSound* SoundPlayer() const { return soundPlayer_.get(); }
    // Lets the interface sound device go (a system suspend).
    void ReleaseSoundDevice();
    // The live "DisableSound": a change lets the device go and, enabled, opens it again.
    void SetSoundDisabled(bool disabled);
    bool SoundDisabled() const { return disableSound_; }

    // The decoded image cache (ThemeResourcesImageCache.cpp): storing a picture (with
    // persist also in the image cache database), finding one that is still fresh, and
    // filling the cache from the database at the main engine's start.
    HRESULT CacheImage(const std::wstring& path, IStream* stream, bool online, std::int64_t time, DWORD size,
                       bool persist, IStream** cached);
    HRESULT FindCachedImage(const std::wstring& path, IStream** stream);
    HRESULT PreloadCachedImages();
    // Made on first use, from any thread.
    DecodedImageCache& DecodedImages();

    // The resource checkpoints of the page stack (ThemeResourcesCheckpoint.cpp).
    // The engine's resources now, as a stack entry records them.
    ResourceCheckpoint TakeCheckpoint();
    // The return to a checkpoint, which destroys what was acquired since; after an atlas
    // rebuild, each entry's atlas checkpoint made again by packing the images below its
    // mark, bottom first; the resources a page acquired while it loaded, destroyed when
    // it goes without being shown.
    void RestoreCheckpoint(const ResourceCheckpoint& checkpoint);
    // Back's pages are removed while the page left still draws its exit: their
    // resources go with that page (FreeLeftResources), when nothing was acquired since.
    void KeepLeftCheckpoint(const ResourceCheckpoint& checkpoint);
    void FreeLeftResources();
    // Destroys every resource table, the atlas and its device pages (UnloadAll).
    void ReleaseResourceTables();
    void RepackAtlasCheckpoints();
    void ReleaseLoadingResources(Page* page);
    // The global theme lets go of the resources about to be destroyed.
    void ForgetResources(const std::unordered_set<const void*>& gone);
    // Counts an acquisition of a picture, texture, font or sound, under the engine lock
    // (an acquisition may share an entry the tables already hold).
    void CountAcquisition() { ++acquisitions_; }

private:
    OsdEngine& engine_;
    IOsdFrameLink* const frame_;

    Theme* currentTheme_ = nullptr;
    std::unique_ptr<EngineSkinState, EngineSkinStateDeleter> skin_;
    std::wstring programFolder_;

    // Resource tables: the sounds (in acquisition order).
    std::vector<SoundResourcePtr> sounds_;
    LONG loadedSoundCount_ = 0;
    // The sounds of pages still loading; they join the table when the page is shown.
    std::unordered_map<Page*, std::vector<SoundResourcePtr>> loadingSounds_;
    // Every acquisition of a picture, texture, font or sound, counted under the engine
    // lock (an acquisition may share an entry the tables already hold).
    std::uint64_t acquisitions_ = 0;
    // The checkpoint of the lowest entry Back removed while the page left still plays
    // its exit, and the acquisition count then: the engine returns to it when that page
    // goes, unless something was acquired meanwhile.
    std::optional<ResourceCheckpoint> leftCheckpoint_;
    std::uint64_t acquisitionsWhenLeft_ = 0;
    std::size_t stackSizeWhenLeft_ = 0;

    bool rightToLeft_ = false;
    LONG soundVolume_ = 0;
    std::optional<std::wstring> languageName_;
    // Guards languageName_ between its writers and the workers' downloads that name it.
    mutable std::mutex languageLock_;
    std::unique_ptr<UiSound> soundPlayer_;
    LONG soundGuardCountdown_ = 0;
    // The setting read at construction, then live.
    bool disableSound_ = false;

    // Language strings.
    std::unordered_map<std::wstring, std::wstring> strings_;
    bool controlSoundsMuted_ = false;

    std::once_flag decodedImagesOnce_;
    std::unique_ptr<DecodedImageCache, DecodedImageCacheDeleter> decodedImages_;
};
