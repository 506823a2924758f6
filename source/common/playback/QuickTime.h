#pragma once
// QuickTime does not exist on Linux (FFmpeg reads MOV files): starting it never
// succeeds and ending it has nothing to end.
namespace QuickTime {

// Answers 0: not started.
int Startup();
void Shutdown();

} // namespace QuickTime
