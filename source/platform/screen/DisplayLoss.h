#pragma once
// The X server going away under the running video. Xlib takes a broken connection as
// fatal: its default handler exits from inside the call that met it, and the exit's
// destructors then wait on the dead connection for ever. On the connection that SDL's
// video opened, the loss is taken instead: it is noted, its event is set and the call
// that met it returns; a check finds it as well when the server has closed its end of
// the connection before any call met it. From then on the screen layer makes no call
// on the display (no pump, paint, window change or window destruction through SDL),
// and the drawing layer shows nothing on it, so that the program can end as it does on
// a close. Other connections keep Xlib's own handling.
#include "platform/kernel/Handle.h"

struct _XDisplay;

// Takes the loss of this connection as above; once, with video's start.
void WatchDisplayLoss(_XDisplay* display);
// Takes the loss of another connection of the layer to the same server as the loss of
// the display, so that it makes no exit either.
void WatchCompanionConnection(_XDisplay* display);
// Whether the watched connection broke or the server closed it (which this call
// notes as the loss, setting the event); any thread.
bool IsDisplayLost();
// A manual-reset event, set once the display is lost, for a program's loop to wait on;
// one handle for the whole run (never to be closed).
HANDLE DisplayLostEvent();
// What the loss is reported as: Xlib's I/O error on the connection (ERROR_IO_DEVICE).
HRESULT DisplayLostResult();
