// The keys that a demo holds down, so that every character its key-down saw
// gets its key-up once the physical key goes up: also when a modifier changed
// the character of the release (Shift+5 comes up as '%', Ctrl+w as 0x17) and
// when the release went to another window. runDemo routes GLUT's key and idle
// callbacks through these; the demos' own callbacks see only their characters.
#pragma once

using KeyCallback = void (*)(unsigned char key, int x, int y);

// The real keyboard, replaceable in tests.
struct Keyboard {
    // The keycode of the key that types key, alone or with Shift or Ctrl; 0 if none does.
    int (*keycodeOf)(unsigned char key);
    // One bit per keycode, set while that key is down (XQueryKeymap's form).
    void (*readKeymap)(char keymap[32]);
};

// nullptr, the start value, means no keyboard to look at: a held key then
// comes up only on a key-up of one of its own characters.
void setKeyboard(const Keyboard* keyboard);

// A key-down: remembers the character with the physical key that typed it.
// A key counts as seen only if the keyboard shows it down at its key-down;
// only a seen key can be found up later.
void noteKeyDown(unsigned char key, int x, int y);

// A key-up: keyUp with every character that went down on the same physical
// key (a letter once, in the case it first had), then releaseKeysFoundUp. A
// key-up of a key that is not held reaches no keyUp.
void noteKeyUp(unsigned char key, int x, int y, KeyCallback keyUp);

// keyUp with the characters of every seen key that the keyboard shows up.
// Looks at the keyboard only while such a key is held.
void releaseKeysFoundUp(KeyCallback keyUp);
