#pragma once
// A theme: the named definitions pages draw on (fonts, sounds, image definitions,
// control classes, page classes) with the background and the wait cursor. Style files
// fill it in layer order; a definition whose key exists already is reloaded over the
// old one, so a later file changes only the attributes it states. Each list stays sorted
// by its key (exact comparison, an absent text first).
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/skin/ThemeDefinitions.h"
#include "idl/Effect.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class OsdEngine;

// A page class: the page definition (one reference) and its class name.
struct PageClassEntry {
    PageClassEntry() = default;
    PageClassEntry(const PageClassEntry&) = delete;
    PageClassEntry& operator=(const PageClassEntry&) = delete;
    ~PageClassEntry();

    Page* page = nullptr;
    std::wstring className;
};

// An effect of the theme: the prototype that effect texts clone, keyed by its id, then
// its element name and namespace.
struct ThemeEffectEntry {
    ComPtr<IEffect> effect;
    std::optional<std::wstring> typeName;
    std::optional<std::wstring> namespaceUri;
    std::optional<std::wstring> id;
};

class Theme {
public:
    Theme() = default;
    Theme(const Theme&) = delete;
    Theme& operator=(const Theme&) = delete;
    ~Theme();

    // Deletes every entry; control prototypes are detached first.
    void RemoveAll();
    // Drops the fonts, sounds and image definitions nobody marked used (the rest keep
    // their order) and every control class, effect and page class.
    void PurgeUnused();
    // Appends copies of every entry to target (meant to be empty): prototypes and page
    // definitions are cloned, image definitions get new frames, no image and no used mark.
    HRESULT CopyInto(Theme& target) const;
    // Takes the engine's shared picture of every image definition (at its design size)
    // and of every frame, sets the draw modes, and takes every font and sound file
    // (skin/ThemeAttach.cpp).
    void AttachToEngine(OsdEngine& engine);
    // Takes the background picture (at no particular size) and the background sound
    // when the theme names them.
    void AttachBackground(OsdEngine& engine);
    // Lets go of every picture, font and sound of the engine's that is in gone (about to
    // be destroyed); a definition without its picture draws none until attached again.
    void ForgetResources(const std::unordered_set<const void*>& gone);
    // Sets the animation start of every image definition (page-clock milliseconds).
    void SetAnimationStart(std::int64_t time);

    // The entry of that name, made when there is none; null when memory runs out.
    ThemeFont* AddFont(const wchar_t* name);
    ThemeSound* AddSound(OsdEngine* engine, const wchar_t* name);
    ImageDefinition* AddImageDef(OsdEngine* engine, const wchar_t* name);
    ThemeFont* FindFont(const wchar_t* name) const;
    ThemeSound* FindSound(const wchar_t* name) const;
    ImageDefinition* FindImageDef(const wchar_t* name) const;
    // The definition marked used, or null.
    ThemeFont* GetFont(const wchar_t* name);
    // Without a definition, a new one whose file is the name itself; marked used.
    ThemeSound* GetSound(OsdEngine* engine, const wchar_t* name);
    // S_OK with null when there is none and create is false; with create, a new
    // definition of design size 1600 x 1200 whose image is the name. Marked used.
    HRESULT GetImageDef(OsdEngine* engine, const wchar_t* name, bool create, ImageDefinition** definition);

    // Control classes, keyed by class name, element name and namespace.
    PageObjectEntry* AddControlClass(const wchar_t* className, const wchar_t* elementName, const wchar_t* nameSpace);
    PageObjectEntry* FindControlClass(const wchar_t* className, const wchar_t* elementName,
                                      const wchar_t* nameSpace) const;
    // Takes the entry out of the list and deletes it.
    void RemoveControlClass(PageObjectEntry* entry);

    // Effects, keyed by id, element name and namespace.
    ThemeEffectEntry* AddEffect(const wchar_t* elementName, const wchar_t* nameSpace, const wchar_t* id);
    // A new reference to the prototype of the first entry with that id, whatever its
    // element name and namespace; S_FALSE with null when there is none.
    HRESULT FindEffect(const wchar_t* id, IEffect** effect) const;
    void RemoveEffect(ThemeEffectEntry* entry);
    // The effect of a comma-separated list of ids: the clone of the one prototype, or for
    // two ids or more a group of the clones that could be made. Null when the
    // effect text names no defined effect and fewer than two ids. The effects a clone's
    // own effect parameters name (a cascade's item effect) are made the same way.
    HRESULT CreateEffect(const wchar_t* effectText, IEffect** effect) const;

    // The page definition of the class, a new empty page for a new class.
    Page* AddPage(OsdEngine* engine, const wchar_t* className);
    Page* FindPage(const wchar_t* className) const;

    // The "background" section: "video", "sound" below the skin's "videos/" and
    // "sounds/", "picture" as resolver A resolves it.
    HRESULT ParseBackground(IXMLDOMElement* element, ResourceResolver* resolverA);
    // The "waitcursor" section: the model below base + "images/" and five float triples.
    HRESULT ParseWaitCursor(IXMLDOMElement* element, const std::wstring& base);
    // The "fonts", "imagedefs" and "sounds" sections: E_UNEXPECTED for a child of another
    // name (what came before stays); definitions without "name" are skipped.
    HRESULT ParseFonts(IXMLDOMElement* section, OsdEngine* engine);
    HRESULT ParseImageDefs(IXMLDOMElement* section, OsdEngine* engine, ResourceResolver* resolverA,
                           ResourceResolver* resolverB);
    HRESULT ParseSounds(IXMLDOMElement* section, OsdEngine* engine, ResourceResolver* resolverA,
                        ResourceResolver* resolverB);

    const std::vector<std::unique_ptr<ThemeFont>>& Fonts() const { return fonts_; }
    const std::vector<std::unique_ptr<ThemeSound>>& Sounds() const { return sounds_; }
    const std::vector<std::unique_ptr<ImageDefinition>>& ImageDefs() const { return imageDefs_; }
    const std::vector<std::unique_ptr<PageObjectEntry>>& ControlClasses() const { return controlClasses_; }
    const std::vector<std::unique_ptr<ThemeEffectEntry>>& Effects() const { return effects_; }
    const std::vector<std::unique_ptr<PageClassEntry>>& PageClasses() const { return pageClasses_; }

    std::wstring backgroundVideo;
    std::wstring backgroundPicture;
    std::wstring backgroundSound;
    // The engine's background picture and sound, once attached.
    ImageResource* backgroundImage = nullptr;
    SoundResource* backgroundSoundResource = nullptr;
    std::wstring waitCursorModel;
    // Light position, eye, diffuse, ambient and specular colour of the wait cursor.
    float waitCursorLight[5][3] = {};

private:
    std::vector<std::unique_ptr<ThemeFont>> fonts_;
    std::vector<std::unique_ptr<ThemeSound>> sounds_;
    std::vector<std::unique_ptr<ImageDefinition>> imageDefs_;
    std::vector<std::unique_ptr<PageObjectEntry>> controlClasses_;
    std::vector<std::unique_ptr<ThemeEffectEntry>> effects_;
    std::vector<std::unique_ptr<PageClassEntry>> pageClasses_;
};
