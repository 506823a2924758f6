#pragma once
// Makes a theme the engine's current theme for a scope: style sections add their entries
// to it, and controls created and loaded meanwhile resolve their fonts, pictures, sounds
// and effects in it. The theme before is restored at the end.
#include "Lumaro/ui/OsdEngine.h"

class CurrentThemeScope {
public:
    CurrentThemeScope(OsdEngine& engine, Theme* theme) : engine_(engine), saved_(engine.Resources().CurrentTheme())
    {
        engine_.Resources().SetCurrentTheme(theme);
    }
    ~CurrentThemeScope() { engine_.Resources().SetCurrentTheme(saved_); }
    CurrentThemeScope(const CurrentThemeScope&) = delete;
    CurrentThemeScope& operator=(const CurrentThemeScope&) = delete;

private:
    OsdEngine& engine_;
    Theme* saved_;
};
