#pragma once
// Whether this session has a display that windows can open on, asked before anything
// starts the video: an X server (DISPLAY) that accepts a connection, or a Wayland
// compositor (WAYLAND_DISPLAY) listening on its socket. Nothing stays open.

bool CanOpenDisplay();
