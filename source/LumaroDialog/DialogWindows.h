#pragma once
// The dialogs of the requests, drawn with GTK 3 (initialised by the caller).
#include "LumaroDialog/DialogRequest.h"

#include <optional>
#include <string>

// Shows the request's dialog until it is answered and returns what the program prints:
// the chosen paths between the separator, the entry's text or the chosen row's printed
// cell, each ended by a line feed, and nothing more for a progress dialog whose input
// ended. Nothing for a cancel, and when the parent process ends while the dialog is
// open. A progress dialog reads a percentage per line from standard input ("#text"
// lines replace its text).
std::optional<std::string> RunDialogWindow(const DialogRequest& request);
