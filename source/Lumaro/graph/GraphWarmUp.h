#pragma once
// What the first graph of a process does on the thread that opens it, done ahead: loads
// FFmpeg's libraries for good and writes the missing "Media Type" rows (on a new data
// folder one commit each, synced). The player runs it on a thread of its own at start,
// so that the first play finds both done; a play that comes first waits only for what
// is left. Any thread, any number of times; a failure is logged where it happens and the
// first graph meets it again.
void WarmGraphLibrary();
