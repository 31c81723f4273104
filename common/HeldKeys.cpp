// The held keys, one entry per physical key with the characters that went
// down on it. An entry ends on a key-up of the same physical key, whatever
// character the modifiers made of it, or when the keyboard shows the key up.
#include "common/HeldKeys.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct HeldKey {
    int keycode;             // 0: no key of the keyboard types the character
    bool seenDown;           // the keyboard showed it down, so it can show it up
    std::string characters;  // as the key-downs delivered them
};

const Keyboard* keyboard = nullptr;
std::vector<HeldKey> held;
int lastX = 0, lastY = 0;  // the pointer at the latest key event, handed on with a release

// 0 without a keyboard, so that no entry then ever looks at one.
int keycodeOf(unsigned char key)
{
    return keyboard != nullptr ? keyboard->keycodeOf(key) : 0;
}

bool isDown(const char keymap[32], int keycode)
{
    return ((static_cast<unsigned char>(keymap[keycode / 8]) >> (keycode % 8)) & 1) != 0;
}

// The demos read a letter alike in either case, so 'W' after 'w' adds nothing.
bool sameCharacter(unsigned char a, unsigned char b)
{
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    return lower(a) == lower(b);
}

bool typedOn(const HeldKey& key, unsigned char character)
{
    return std::any_of(key.characters.begin(), key.characters.end(),
        [character](char c) { return sameCharacter(static_cast<unsigned char>(c), character); });
}

// The entry of the physical key; a character that no key types finds an entry by itself.
std::vector<HeldKey>::iterator find(unsigned char character, int keycode)
{
    return std::find_if(held.begin(), held.end(), [&](const HeldKey& key) {
        return keycode != 0 ? key.keycode == keycode : key.keycode == 0 && typedOn(key, character);
    });
}

std::vector<HeldKey>::iterator release(std::vector<HeldKey>::iterator key, KeyCallback keyUp)
{
    const std::string characters = key->characters;
    const auto next = held.erase(key);
    for (const char c : characters)
        keyUp(static_cast<unsigned char>(c), lastX, lastY);
    return next;
}

}  // namespace

void setKeyboard(const Keyboard* newKeyboard)
{
    keyboard = newKeyboard;
}

void noteKeyDown(unsigned char character, int x, int y)
{
    lastX = x;
    lastY = y;
    const int keycode = keycodeOf(character);
    auto key = find(character, keycode);
    if (key == held.end())
        key = held.insert(held.end(), HeldKey {keycode, false, {}});
    if (!typedOn(*key, character))
        key->characters += static_cast<char>(character);
    // A key-down the keyboard does not show (sent by a program, typed on
    // another key such as the keypad, or already let go) is never found up.
    if (keycode != 0 && !key->seenDown) {
        char keymap[32];
        keyboard->readKeymap(keymap);
        key->seenDown = isDown(keymap, keycode);
    }
}

void noteKeyUp(unsigned char character, int x, int y, KeyCallback keyUp)
{
    lastX = x;
    lastY = y;
    const auto key = find(character, keycodeOf(character));
    if (key != held.end())
        release(key, keyUp);
    releaseKeysFoundUp(keyUp);
}

void releaseKeysFoundUp(KeyCallback keyUp)
{
    const auto seen = [](const HeldKey& key) { return key.seenDown; };
    if (keyboard == nullptr || std::none_of(held.begin(), held.end(), seen))
        return;
    char keymap[32];
    keyboard->readKeymap(keymap);
    for (auto key = held.begin(); key != held.end();) {
        if (key->seenDown && !isDown(keymap, key->keycode))
            key = release(key, keyUp);
        else
            ++key;
    }
}
