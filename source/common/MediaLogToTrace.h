#pragma once
// The media layer's lines (FFmpeg's warnings and the graph layer's own) go to the
// program's trace log. Every program that opens media calls it; later calls do nothing.
void RouteMediaLogToTraceLog();
