// The loader's one modal message: a box with a text, a caption and an OK
// button. Without a display it writes the text to standard error instead.
#pragma once

void showMessageBox(const char* text, const char* caption);

// Tests put their own handler in place of the real box; nullptr restores it.
using MessageBoxHandler = void (*)(const char* text, const char* caption);
void setMessageBoxHandler(MessageBoxHandler handler);
