#pragma once
// Probes of media files opened ahead on worker threads. The scanner's one thread reads
// tags, runs the import script and writes the library in queue order; the probes of
// the file it reads and of the files after it are opened meanwhile. A probe asked for
// is handed over when it was opened ahead for the same path and audio flag; otherwise
// the caller opens it itself. Where a probe was opened does not change what it answers.
// Probes the caller is done with, and those dropped, are closed on the workers too:
// closing a file costs the reading thread nothing.
#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/WorkPermits.h"
#include "medialib/metadata/MediaProbe.h"

class ProbeReadAhead {
public:
    struct Request {
        std::wstring path;
        // As MediaProbe::Create takes it.
        int audio = 0;
        DWORD timeoutMilliseconds = 0;
    };

    explicit ProbeReadAhead(std::size_t workers);
    // Ends the workers once their opens and closes are over; probes not taken, and
    // those handed back and not yet closed, are closed.
    ~ProbeReadAhead();
    ProbeReadAhead(const ProbeReadAhead&) = delete;
    ProbeReadAhead& operator=(const ProbeReadAhead&) = delete;

    // The files to open ahead, the nearest first. Earlier ones not among them are
    // dropped: not opened when not started, closed when opened.
    void Expect(const std::vector<Request>& requests);
    // True when a probe of that path and audio flag was asked for and is opened or
    // being opened: waits for the open and hands over its outcome (the probe, or the
    // failure, which the caller logs). False when none was asked for or its open has
    // not started; the request is then dropped and the caller opens the file itself.
    bool Take(const std::wstring& path, int audio, MediaProbePtr* probe, HRESULT* result);
    // Drops every request and closes every probe not taken.
    void Clear() { Expect({}); }
    // Closes the probe on a worker, the next one woken by Expect; the destructor closes
    // it when none comes.
    void Close(MediaProbePtr probe);

private:
    enum class State { Waiting, Opening, Opened };
    struct Entry {
        Request request;
        State state = State::Waiting;
        // Set when the entry is dropped while it is being opened.
        bool dropped = false;
        MediaProbePtr probe;
        HRESULT result = S_OK;
    };

    void Work();

    std::mutex lock_;
    // Each permit wakes a worker for every waiting open and queued close; the reading
    // thread only posts them.
    WorkPermits work_;
    // Take waits here for its open to end.
    std::condition_variable opened_;
    std::list<Entry> entries_;
    // Probes to close, handed back or dropped; the workers close them before opening more.
    std::vector<MediaProbePtr> closing_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};
