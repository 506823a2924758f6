#pragma once
// Message boxes: a text with a caption and the buttons of its type, shown with SDL's
// message box while the session has a display (DISPLAY or WAYLAND_DISPLAY). Without
// one, or when SDL cannot show the box, the caption and text go to standard error and
// the answer is the one of a box closed unanswered: IDCANCEL, or IDNO for a Yes/No box.
// The owner window is not used: the box stands on its own on the screen.
#include "platform/shell/DialogBox.h"

#include <functional>
#include <string>

// The buttons (the low four bits of the type).
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
// The icons.
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;

constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The answer: the id of the button chosen.
int MessageBoxW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);

// Answers every box of the process at once instead of showing it (tests); an empty
// function shows boxes again.
using MessageBoxAnswer = std::function<int(const std::wstring& text, const std::wstring& caption, UINT type)>;
void SetMessageBoxAnswer(MessageBoxAnswer answer);
