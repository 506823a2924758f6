#pragma once
// The user's atom table, shared by all of the user's processes: a number from 0xC000
// up for a text of up to 4095 characters (a path fits), kept as one small file per atom
// in the runtime folder ("atoms/", mode 0700), so the number one process hands another
// in a message reads back as the same text. Texts compare exactly, as paths do.
#include "platform/window/WindowTypes.h"

// The atom of the text, adding a reference when it is there already; 0 with the last
// error set for an empty or longer text or a full table.
ATOM GlobalAddAtomW(const wchar_t* text);
// Copies the text, cut to size - 1 characters, with its terminator; the characters
// copied, or 0 with ERROR_INVALID_HANDLE when there is no such atom.
UINT GlobalGetAtomNameW(ATOM atom, wchar_t* buffer, int size);
// Drops a reference; the atom goes with its last one. 0 when done, else the atom
// (ERROR_INVALID_HANDLE).
ATOM GlobalDeleteAtom(ATOM atom);
// The message number of the name, the same in all of the user's processes for as long
// as the runtime folder lasts; 0 with the last error set as GlobalAddAtomW.
UINT RegisterWindowMessageW(const wchar_t* name);
