// lumaro-dialog: shows one of the main program's desktop dialogs and prints its answer.
//   lumaro-dialog --file-selection [--directory] [--multiple] [--separator=S] [--filename=START] [--title=T]
//   lumaro-dialog --entry [--title=T] [--text=T]
//   lumaro-dialog --list [--title=T] [--text=T] --column=HEADING... [--hide-column=N]... [--print-column=N]
//                 [--hide-header] -- CELL...
//   lumaro-dialog --progress [--title=T] [--text=T] [--percentage=N] [--no-cancel] [--auto-close]
// Exits with 0 and the answer on standard output, 1 for a cancel (also when the parent
// process ends or SIGTERM comes) and 2 for bad arguments or no display.
#include "LumaroDialog/DialogRequest.h"
#include "LumaroDialog/DialogWindows.h"
#include "common/TraceLog.h"
#include "platform/text/Utf.h"

#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

// GTK 3 and the libraries under it keep their types, themes, icon and font caches for the
// life of the program. The leak checker of a sanitizer build reads this list for this
// program alone, so the suites' own list never hides an allocation of the libraries that
// the other programs use too (cairo, pango, glib).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libgdk_pixbuf-2.0.so\n"
           "leak:libpango-1.0.so\n"
           "leak:libpangocairo-1.0.so\n"
           "leak:libpangoft2-1.0.so\n"
           "leak:libcairo.so\n"
           "leak:libharfbuzz.so\n"
           "leak:libatk-1.0.so\n"
           "leak:libatk-bridge-2.0.so\n"
           "leak:libepoxy.so\n";
}

int main(int argc, char** argv)
{
    // Taken before GTK starts: it would read options of its own out of them.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string error;
    const std::optional<DialogRequest> request = ParseDialogRequest(arguments, error);
    if (!request) {
        GetTraceLog().Error1(E_INVALIDARG, L"The dialog's arguments are bad", Utf8ToWide(error).c_str());
        std::fprintf(stderr, "lumaro-dialog: %s\n", error.c_str());
        return 2;
    }
    // A parent that stops reading must not end this process before it cleans up.
    std::signal(SIGPIPE, SIG_IGN);
    if (!gtk_init_check(nullptr, nullptr)) {
        GetTraceLog().Error(E_FAIL, L"The dialog has no display");
        return 2;
    }
    const std::optional<std::string> answer = RunDialogWindow(*request);
    if (!answer)
        return 1;
    std::fwrite(answer->data(), 1, answer->size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
