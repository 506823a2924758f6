#pragma once
// The main program's command line and the hand-over of a second start's request to the
// instance that is already running.
#include "platform/window/WindowTypes.h"

#include <string>
#include <vector>

struct CommandLineOptions {
    bool debug = false;
    bool power = false;
    bool restart = false;
    bool menu = false;
    std::wstring playPath;
};

// Scans the program's arguments (its name left out), each compared whole and
// case-sensitively. "/play" takes the arguments after it joined with one blank each
// (an argument's own blanks stay as they are), and the scan goes on over them.
// "/profileN" with N above 0 writes "DisplayProfile" = N - 1 for the user at once.
CommandLineOptions ScanCommandLine(const std::vector<std::wstring>& arguments);

// Sends a non-empty play path to the host window as an atom, waiting for the window,
// and deletes the atom after the send.
void SendPlayPath(HWND hostWindow, const std::wstring& path);

// Without "/restart", when another instance's host window runs: sends it the play path
// (as an atom, deleted after the send), then the power button or else the home page
// request, each waiting for the running instance; true then, and the caller ends.
bool HandOverToRunningInstance(const CommandLineOptions& options);
