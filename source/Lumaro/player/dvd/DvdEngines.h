#pragma once
// The DVD engines the playback engine owns, built with it, and the choice they offer.
#include "Lumaro/player/dvd/DvdEngineSelection.h"
#include "Lumaro/player/dvd/MciDvdEngine.h"
#include "Lumaro/player/dvd/XcardDvdEngine.h"

class DvdEngines {
public:
    explicit DvdEngines(DvdEngineHost* host) : mci_(host), xcard_(host) {}

    // The graph engine is not part of this build yet: it answers as a missing engine.
    DvdEngineChoice Choice() { return {nullptr, &mci_, &xcard_}; }

private:
    MciDvdEngine mci_;
    XcardDvdEngine xcard_;
};
