#pragma once
// The DVD engines the playback engine owns, built with it, and the choice they offer.
#include "Lumaro/player/dvd/DvdEngineSelection.h"
#include "Lumaro/player/dvd/MciDvdEngine.h"

class DvdEngines {
public:
    explicit DvdEngines(DvdEngineHost* host) : mci_(host) {}

    // The graph engine and the Xcard control's engine are not part of this build yet:
    // they answer as missing engines.
    DvdEngineChoice Choice() { return {nullptr, &mci_, nullptr}; }

private:
    MciDvdEngine mci_;
};
