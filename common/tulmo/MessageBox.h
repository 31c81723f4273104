// The loader's one modal message: a box with a text, a caption and an OK
// button that blocks until it is closed. Without a display it writes the text
// to standard error instead and returns at once.
#pragma once

void showMessageBox(const char* text, const char* caption);

// Tests put their own handler in place of the real box; nullptr restores it.
using MessageBoxHandler = void (*)(const char* text, const char* caption);
void setMessageBoxHandler(MessageBoxHandler handler);
