#pragma once
// The crypto library keeps state per thread (its error queue, from its first call on
// that thread) and frees it only from its own thread-exit handler, which runs after
// a thread's handle was signalled. Once this was called, every thread CreateThread
// starts frees that state before its handle is signalled: whoever waits for the
// thread, the process's exit included, finds it freed. Any thread may call it, as
// often as it likes.
void FreeCryptoStateWithEachThread();
