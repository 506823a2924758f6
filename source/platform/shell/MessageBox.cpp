/*
 * Answers a message box from the installed answer function, from SDL's box, or, failing both, with
 * the result of an unanswered box after printing the text. MessageBoxW tries them in that order,
 * and the type's low bits select the buttons while the next four select the icon. The answer
 * function is shared by the process under answerLock.
 */
#include "platform/shell/MessageBox.h"

#include "platform/text/Utf.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex answerLock;
MessageBoxAnswer boxAnswer;

constexpr UINT ButtonMask = 0xF;
constexpr UINT IconMask = 0xF0;

bool HasDisplay()
{
    // A variable that is set but empty counts as no display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

int UnansweredResult(UINT type)
{
    // A Yes/No box has no Cancel button, so No stands for closing it.
    return (type & ButtonMask) == MB_YESNO ? IDNO : IDCANCEL;
}

std::vector<SDL_MessageBoxButtonData> ButtonsOf(UINT type)
{
    constexpr Uint32 Enter = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    constexpr Uint32 Escape = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    switch (type & ButtonMask) {
    case MB_OKCANCEL:
        return {{Enter, IDOK, "OK"}, {Escape, IDCANCEL, "Cancel"}};
    case MB_YESNOCANCEL:
        return {{Enter, IDYES, "Yes"}, {0, IDNO, "No"}, {Escape, IDCANCEL, "Cancel"}};
    case MB_YESNO:
        return {{Enter, IDYES, "Yes"}, {Escape, IDNO, "No"}};
    default:
        // The only button takes both Enter and Escape.
        return {{Enter | Escape, IDOK, "OK"}};
    }
}

Uint32 FlagsOf(UINT type)
{
    switch (type & IconMask) {
    case MB_ICONERROR:
        return SDL_MESSAGEBOX_ERROR;
    case MB_ICONWARNING:
        return SDL_MESSAGEBOX_WARNING;
    default:
        return SDL_MESSAGEBOX_INFORMATION;
    }
}

}

int MessageBoxW(HWND, const wchar_t* text, const wchar_t* caption, UINT type)
{
    const std::wstring wideText = text != nullptr ? text : L"";
    const std::wstring wideCaption = caption != nullptr ? caption : L"";
    {
        std::lock_guard lock(answerLock);
        // The function runs with answerLock held, so it must not call MessageBoxW or
        // SetMessageBoxAnswer itself: the mutex is not recursive.
        if (boxAnswer)
            return boxAnswer(wideText, wideCaption, type);
    }
    // Named variables, because the box below keeps pointers into both strings.
    const std::string utf8Text = WideToUtf8(wideText);
    const std::string utf8Caption = WideToUtf8(wideCaption);
    if (HasDisplay()) {
        const std::vector<SDL_MessageBoxButtonData> buttons = ButtonsOf(type);
        const SDL_MessageBoxData box{
            FlagsOf(type),  nullptr, utf8Caption.c_str(), utf8Text.c_str(), static_cast<int>(buttons.size()),
            buttons.data(), nullptr};
        int chosen = -1;
        // SDL reports -1 when the box was closed without a button. An SDL failure falls through to
        // standard error instead.
        if (SDL_ShowMessageBox(&box, &chosen) == 0)
            return chosen >= 0 ? chosen : UnansweredResult(type);
    }
    std::fprintf(stderr, "%s: %s\n", utf8Caption.c_str(), utf8Text.c_str());
    return UnansweredResult(type);
}

void SetMessageBoxAnswer(MessageBoxAnswer answer)
{
    std::lock_guard lock(answerLock);
    boxAnswer = std::move(answer);
}
