#pragma once
// The DVD engines the playback engine owns, built with it, and the choice they offer.
#include "Lumaro/player/dvd/DsDvdEngine.h"
#include "Lumaro/player/dvd/DvdEngineSelection.h"
#include "Lumaro/player/dvd/MciDvdEngine.h"
#include "Lumaro/player/dvd/XcardDvdEngine.h"

class DvdEngines {
public:
    // Without graph services the graph engine opens nothing.
    explicit DvdEngines(DvdEngineHost* host, DvdGraphServices* services = nullptr)
            : directShow_(host, services),
              mci_(host),
              xcard_(host)
    {}

    DvdEngineChoice Choice() { return {&directShow_, &mci_, &xcard_}; }
    // The graph engine, whose graph events the engine hands over on the UI thread.
    DsDvdEngine& DirectShow() { return directShow_; }

private:
    DsDvdEngine directShow_;
    MciDvdEngine mci_;
    XcardDvdEngine xcard_;
};
