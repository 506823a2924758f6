// An engine from construction to a running interface: start-up, the theme load with its
// mods and page index, the trusted hosts, and the switches of theme and text size while
// the program runs.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/drawing/FrameState.h"
#include "Lumaro/ui/layout/Group.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageDownloader.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "Lumaro/ui/pages/WaitWindow.h"
#include "Lumaro/ui/resources/SkinNames.h"
#include "Lumaro/ui/skin/Theme.h"
#include "Lumaro/ui/resources/EngineSkinState.h"
#include "common/Settings.h"
#include "common/TraceLog.h"
#include "medialib/store/ImageCache.h"
#include "platform/com/AsciiCase.h"
#include "platform/com/Bstr.h"
#include "platform/fs/WidePath.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryKey.h"

#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

// Brings the engine up once, then loads themes in two stages. The first stage reads styles and
// indexes pages from the default theme, the chosen theme and the mods, in that order; the second
// opens the chrome and the main page and is given the first one's result. A theme switch unloads
// everything, repeats both stages and returns to the previous theme on failure. Text size changes
// rebuild only fonts and the textures that depend on them.
constexpr DWORD kImageCacheBusyTimeout = 5000;
// Longer host names end the trusted-host list.
constexpr DWORD kMaxTrustedHostLength = 2083;

// Later code appends names directly to these folders. "skin" becomes "skin/", while an empty
// folder stays empty instead of turning into the root "/".
std::wstring WithSlash(std::wstring folder)
{
    if (!folder.empty() && folder.back() != L'/')
        folder += L'/';
    return folder;
}

} // namespace

HRESULT OsdEngine::Start(const OsdEngineStartValues& values)
{
    if (started_)
        return E_UNEXPECTED;
    // Set before any work is done, so a start that fails cannot be repeated on the same engine.
    started_ = true;
    WaitWindow::RegisterWaitWindowClass();
    // The image cache, preloaded by the main engine.
    SetImageCacheDbPath(values.imageCachePath, kImageCacheBusyTimeout);
    if (values.firstEngine)
        resources_.PreloadCachedImages();
    debug_ = values.debug;
    Input().SetTransporterState(values.transporterPlacement, values.transporterHidden);
    textSizeOffset_ = values.textSizeOffset;
    resources_.SetSoundVolume(values.soundVolume);
    resources_.OpenSoundDevice();
    // A failure here leaves the layout sizes, the folders, the extensions and the trusted hosts
    // unset.
    if (HRESULT hr = StartWorkerThreads(); FAILED(hr))
        return hr;
    // A null start value leaves in place whatever object the engine already holds; the same goes
    // for the application below.
    if (values.settings)
        settings_ = values.settings;
    if (values.application)
        application_ = values.application;
    Frame().SetLayoutSizes(values.layoutSizes);
    // Must come before the extensions are loaded, which are given this folder in its slash-ended
    // form.
    resources_.SetProgramFolder(WithSlash(values.programFolder));
    Plugins().LoadExtensions(WithSlash(values.pluginFolder), resources_.ProgramFolder());
    ReadTrustedHosts();
    return S_OK;
}

// The hosts are the names of the key's values; their data is not read. The list is rebuilt from
// empty, so a key that is missing or cannot be opened leaves no trusted hosts.
void OsdEngine::ReadTrustedHosts()
{
    trustedHosts_.clear();
    RegistryKey key;
    const std::wstring path = std::wstring(Settings::ProductKey) + L"\\TrustedHosts";
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.Put()) != ERROR_SUCCESS)
        return;
    for (DWORD index = 0;; ++index) {
        wchar_t name[kMaxTrustedHostLength + 1] = {};
        // Reset on each pass, because the call overwrites it with the length found. Going in it
        // counts the terminating null, 2083 + 1 = 2084; coming out it does not.
        DWORD length = kMaxTrustedHostLength + 1;
        if (RegEnumValueW(key.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        trustedHosts_.emplace_back(name, length);
    }
}

// The name becomes part of a folder path, so it is checked first, and a refused name leaves the
// current theme untouched. A failed style load is still passed on, so that the old chrome is
// dropped and the window controls are placed.
HRESULT OsdEngine::LoadTheme(const std::wstring& themeName)
{
    if (!IsSkinName(themeName)) {
        RefuseSkinName(L"Theme", themeName);
        return E_INVALIDARG;
    }
    return ShowThemePages(LoadThemeStyles(themeName));
}

HRESULT OsdEngine::LoadThemeStyles(const std::wstring& themeName)
{
    // Changes even if the load then fails, which is why SetTheme keeps its own copy of the old
    // name.
    themeName_ = themeName;
    PageDownloader downloader(*this, nullptr);
    const std::wstring& programFolder = resources_.ProgramFolder();
    const std::wstring defaultFolder = SkinFolder(programFolder, {L"themes", L"default"});
    resources_.SetDefaultThemeFolder(defaultFolder);
    HRESULT hr = resources_.LoadStyleFile(SkinPath(defaultFolder, L"classes.style"),
                                          resources_.GetResourceResolver(defaultFolder).Get(), &downloader);
    // Case is ignored, so that "Default" does not load the default styles and pages a second time.
    const bool chosen = !EqualsIgnoringAsciiCase(themeName, L"default");
    const std::wstring themeFolder = SkinFolder(programFolder, {L"themes", themeName});
    if (chosen && SUCCEEDED(hr)) {
        hr = resources_.LoadStyleFile(SkinPath(themeFolder, L"classes.style"),
                                      resources_.GetResourceResolver(themeFolder).Get(), &downloader);
    }
    const std::wstring modsFolder = SkinFolder(programFolder, {L"mods"});
    // Mods come last, after both themes; the first style file that fails ends the whole load
    // before any page is indexed.
    if (SUCCEEDED(hr))
        hr = LoadModStyles(modsFolder, &downloader);
    // The index lists a page's default file first, then the chosen theme's, then
    // the mods'.
    if (SUCCEEDED(hr)) {
        EnumPages(defaultFolder);
        EnumPageFolders(defaultFolder);
        if (chosen) {
            EnumPages(themeFolder);
            EnumPageFolders(themeFolder);
        }
        // Only the mods' own folders are listed; a page file lying directly in the mods folder is
        // not indexed.
        EnumPageFolders(modsFolder);
    }
    // The theme's pictures, fonts and sounds become the engine's (the background only
    // where the overlay shows it).
    if (SUCCEEDED(hr)) {
        if (Frame().DisplayMode() == osmOverlay)
            resources_.GlobalTheme().AttachBackground(*this);
        resources_.GlobalTheme().AttachToEngine(*this);
    }
    return hr;
}

HRESULT OsdEngine::ShowThemePages(HRESULT result)
{
    // Cleared first, so a failed load leaves no chrome from the old theme.
    pages_.SetChromePage(nullptr);
    if (SUCCEEDED(result)) {
        Page* status = nullptr;
        // The status page is optional: if it cannot be loaded, the main page still opens, without
        // chrome.
        if (SUCCEEDED(pages_.LoadPage(L"status.page", Variant(), Variant(), nullptr, nullptr, &status)) && status) {
            Frame().PrepareResources(status);
            pages_.SetChromePage(status);
            // LoadPage gave this reference to the caller; the chrome page is reached through the
            // page stack from here on.
            status->Release();
            ComPtr<ILumaroControl> transporter;
            // The control that brings the transporter back shows only while the transporter is
            // hidden.
            if (SUCCEEDED(pages_.ChromePage()->GetControl(L"showtransporter", &transporter)) && transporter)
                transporter->put_visible(Input().TransporterHidden() ? VARIANT_TRUE : VARIANT_FALSE);
        }
    }
    if (SUCCEEDED(result)) {
        const Bstr mainPage(L"main.page");
        result = pages_.Navigate(mainPage.Get(), Variant(), Variant(), Variant(), VARIANT_FALSE, VARIANT_FALSE);
        if (SUCCEEDED(result) && pages_.ChromePage()) {
            // The chrome's script starts only after the main page has opened, and this reference
            // keeps the page alive while that script runs.
            ComPtr<Page> chrome = pages_.ChromePage();
            chrome->CreateScriptPage();
            ScriptContextScope context(*this, pages_.ChromeContext());
            chrome->CallInitPage(Variant(), Variant(), nullptr);
        }
    }
    Input().PlaceWindowControls();
    // Other success codes are flattened to S_OK; failures pass through unchanged.
    return SUCCEEDED(result) ? S_OK : result;
}

// Stops at the first mod whose styles fail, so the mods after it are not read.
HRESULT OsdEngine::LoadModStyles(const std::wstring& modsFolder, PageDownloader* downloader)
{
    for (const std::wstring& mod : SkinSubFolders(modsFolder)) {
        if (HRESULT hr = resources_.LoadStyleFile(SkinPath(mod, L"classes.style"),
                                                  resources_.GetResourceResolver(mod).Get(), downloader);
            FAILED(hr))
            return hr;
    }
    return S_OK;
}

// The folder must end with a slash, since file names are appended to it as they are. A folder that
// cannot be listed adds no pages and does not fail the theme.
void OsdEngine::EnumPages(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    std::filesystem::path path;
    if (const HRESULT hr = PathFromWide(folder, &path); FAILED(hr)) {
        GetTraceLog().Error1(hr, L"Failed to list the folder", folder.c_str());
        return;
    }
    std::error_code error;
    // An error on the way ends the listing but keeps the names found so far.
    for (std::filesystem::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        const std::wstring name = WideFromPath(it->path().filename());
        // The name must be longer than the extension: "main.page" and "Main.PAGE" pass, a file
        // called just ".page" does not.
        if (!it->is_directory(typeError) && name.size() > 5
            && EqualsIgnoringAsciiCase(std::wstring_view(name).substr(name.size() - 5), L".page"))
            names.push_back(name);
    }
    // Directory order is unspecified; sorting makes the order of the index repeatable.
    std::sort(names.begin(), names.end());
    for (const std::wstring& name : names)
        pages_.AddPageFile(name, folder + name);
}

// Goes one level down only; folders inside the subfolders are not searched.
void OsdEngine::EnumPageFolders(const std::wstring& folder)
{
    for (const std::wstring& subFolder : SkinSubFolders(folder))
        EnumPages(subFolder);
}

HRESULT OsdEngine::SetTheme(const std::wstring& themeName)
{
    if (themeName == themeName_)
        return S_OK;
    if (!IsSkinName(themeName)) {
        RefuseSkinName(L"Theme", themeName);
        return E_INVALIDARG;
    }
    // A copy is needed, because loading the new theme overwrites the member.
    const std::wstring previous = themeName_;
    // Reloads a theme from nothing: the pages' scripts run outside the engine lock, the
    // queues start outside it (their lock comes first).
    auto reload = [this](const std::wstring& name) {
        // Stops the three queues, so they have to be started again below before the new pages
        // load.
        UnloadAll();
        {
            CriticalSectionLock hold(engineLock_);
            resources_.GlobalTheme().RemoveAll();
        }
        pageQueue_.Start();
        thumbnailQueue_.Start();
        imageLoadQueue_.Start();
        HRESULT hr;
        {
            CriticalSectionLock hold(engineLock_);
            hr = LoadThemeStyles(name);
        }
        return ShowThemePages(hr);
    };
    HRESULT hr = reload(themeName);
    // The caller gets the new theme's error even when the old theme comes back; the result of that
    // second load is not returned.
    if (FAILED(hr)) {
        GetTraceLog().Error(hr, (L"Failed to load theme " + themeName + L"; loading " + previous + L" again").c_str());
        // The old name may not be a valid one, for instance when no theme was loaded before.
        if (IsSkinName(previous))
            reload(previous);
        return hr;
    }
    CriticalSectionLock hold(engineLock_);
    // The new theme's pictures, textures and model reach the device at the next render;
    // without a device they are set up now.
    if (Frame().DisplayMode() == osmVMR9)
        Frame().Drawing().deviceResourcesStale = true;
    else if (HRESULT setUp = Frame().SetDevice(nullptr); FAILED(setUp))
        GetTraceLog().Error(setUp, L"The new theme's resources were not set up");
    // The chrome is laid out for the raster size.
    if (pages_.ChromePage() && Frame().RasterWidth() > 0 && Frame().RasterHeight() > 0) {
        if (Group* root = pages_.ChromePage()->RootLayoutGroup()) {
            root->Layout(Frame().RasterWidth(), Frame().RasterHeight(), 0, 0);
            root->UpdateLayout();
        }
    }
    // Everything is drawn anew, and the next pointer movement shows the new chrome.
    Frame().Drawing().fullRedrawOverlay = true;
    Frame().Drawing().fullRedrawXcard = true;
    Input().UpdateTransporterLayout();
    Input().UpdateOverscanLines();
    Input().ResetChromeShown();
    // Gives heap memory freed with the old theme back to the system.
    malloc_trim(0);
    return hr;
}

HRESULT OsdEngine::SetTextSize(LONG offset)
{
    if (offset == textSizeOffset_)
        return S_OK;
    CriticalSectionLock hold(engineLock_);
    // The global fonts are made again at the new size and every text layer draws anew.
    textSizeOffset_ = offset;
    // The fonts are remade before the textures are released, so text drawn afterwards uses the new
    // size. Only the result of the text textures' release is returned.
    Frame().RemakeFonts();
    Draw().ReleaseImageLayerTextures();
    return Draw().ReleaseTextTextures();
}
