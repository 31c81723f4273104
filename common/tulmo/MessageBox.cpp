// The modal box through SDL2, which needs no SDL_Init for it and fails fast
// (a negative result) when there is no display to show it on.
#include "common/tulmo/MessageBox.h"

#include <SDL_messagebox.h>
#include <cstdio>

static MessageBoxHandler messageBoxHandler = nullptr;

void setMessageBoxHandler(MessageBoxHandler handler)
{
    messageBoxHandler = handler;
}

void showMessageBox(const char* text, const char* caption)
{
    if (messageBoxHandler != nullptr) {
        messageBoxHandler(text, caption);
        return;
    }
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption, text, nullptr) < 0)
        std::fprintf(stderr, "%s\n", text);
}
