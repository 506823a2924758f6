#pragma once
// The program that started the scanner. The import session is that program's: when the
// program is gone without replacing it (it crashed or was killed), nobody else would,
// and the scanner would run on alone, so the program's end counts as the session's. A
// process whose parent ends gets another parent, which is what is watched for. A
// launcher that ends before the scanner remembers it goes unseen; its next start
// replaces the session, which ends the scanner then.

// Takes the current parent as the launcher; the program's first step.
void RememberLauncher();

// True once the remembered launcher has ended; false when none was remembered (a
// session run inside another program).
bool LauncherEnded();
