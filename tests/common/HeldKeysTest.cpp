#include "common/HeldKeys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A US keyboard in miniature: the digit keys (Shift gives the sign above
// them) and the letter keys (Shift the capital, Ctrl the control character).
bool keyDown[256] = {};

int fakeKeycodeOf(unsigned char key)
{
    const char* const signs = ")!@#$%^&*(";  // Shift+0 to Shift+9
    if (key >= '0' && key <= '9')
        return 10 + (key - '0');
    if (key != 0 && std::strchr(signs, key) != nullptr)
        return 10 + static_cast<int>(std::strchr(signs, key) - signs);
    if (key >= 'a' && key <= 'z')
        return 40 + (key - 'a');
    if (key >= 'A' && key <= 'Z')
        return 40 + (key - 'A');
    if (key >= 1 && key <= 26)
        return 40 + (key - 1);
    return 0;
}

void fakeReadKeymap(char keymap[32])
{
    std::memset(keymap, 0, 32);
    for (int keycode = 0; keycode < 256; ++keycode) {
        if (keyDown[keycode])
            keymap[keycode / 8] = static_cast<char>(keymap[keycode / 8] | (1 << (keycode % 8)));
    }
}

const Keyboard fakeKeyboard = {fakeKeycodeOf, fakeReadKeymap};

// What the demo's key-up saw, with a '.' after every frame.
std::string demoKeyUps;

void demoKeyUp(unsigned char key, int, int)
{
    demoKeyUps += static_cast<char>(key);
}

enum class Step {
    press,     // the key goes down, then its key-down comes
    repeat,    // another key-down of a key that stays down (its character may differ)
    release,   // the key goes up, then its key-up comes
    goesUp,    // the key goes up; its key-up goes to another window
    sentDown,  // a key-down that the keyboard does not show
    sentUp,    // a key-up that the keyboard does not show
    frame,     // releaseKeysFoundUp, as every frame does
};

struct Event {
    Step step;
    unsigned char key;
};

void run(const Event& event)
{
    const int keycode = fakeKeycodeOf(event.key);
    switch (event.step) {
    case Step::press:
        keyDown[keycode] = true;
        noteKeyDown(event.key, 0, 0);
        break;
    case Step::repeat:
    case Step::sentDown:
        noteKeyDown(event.key, 0, 0);
        break;
    case Step::release:
        keyDown[keycode] = false;
        noteKeyUp(event.key, 0, 0, demoKeyUp);
        break;
    case Step::goesUp:
        keyDown[keycode] = false;
        break;
    case Step::sentUp:
        noteKeyUp(event.key, 0, 0, demoKeyUp);
        break;
    case Step::frame:
        releaseKeysFoundUp(demoKeyUp);
        demoKeyUps += '.';
        break;
    }
}

struct Case {
    const char* what;
    bool keyboard;
    std::vector<Event> events;
    const char* keyUps;  // what the demo's key-up sees, in order
};

TEST(HeldKeys, EveryCharacterThatWentDownComesUpOnceWhenItsKeyDoes)
{
    using S = Step;
    const Case cases[] = {
        {"5 let go under Shift comes up as 5", true, {{S::press, '5'}, {S::release, '%'}}, "5"},
        {"and the % that its repeats under Shift gave comes up with it", true,
            {{S::press, '5'}, {S::repeat, '%'}, {S::frame, 0}, {S::release, '%'}}, ".5%"},
        {"w let go under Ctrl comes up as w", true, {{S::press, 'w'}, {S::release, 0x17}}, "w"},
        {"Ctrl let go first: both characters come up", true,
            {{S::press, 0x17}, {S::repeat, 'w'}, {S::release, 'w'}}, "\x17w"},
        {"a letter comes up once in the case it went down", true,
            {{S::press, 'w'}, {S::repeat, 'W'}, {S::release, 'W'}}, "w"},
        {"let go in another window: found up at the next frame, its late key-up reaches nothing", true,
            {{S::press, '5'}, {S::frame, 0}, {S::goesUp, '5'}, {S::frame, 0}, {S::sentUp, '5'}}, ".5."},
        {"found up at another key's key-up, after that key", true,
            {{S::press, '5'}, {S::press, 'w'}, {S::goesUp, '5'}, {S::release, 'w'}}, "w5"},
        {"one key let go leaves the other held", true,
            {{S::press, '5'}, {S::press, 'w'}, {S::release, 'w'}, {S::frame, 0}, {S::release, '5'}}, "w.5"},
        {"a key-down the keyboard never showed is not found up", true,
            {{S::press, 'w'}, {S::sentDown, '5'}, {S::frame, 0}, {S::sentUp, '5'}, {S::release, 'w'}}, ".5w"},
        {"a tap under Shift read only once the key was up comes up too", true,
            {{S::sentDown, '5'}, {S::sentUp, '%'}}, "5"},
        {"a key-up with nothing held reaches nothing", true, {{S::sentUp, 'w'}, {S::release, '5'}}, ""},
        {"a character that no key types comes up by itself", true,
            {{S::sentDown, '~'}, {S::frame, 0}, {S::sentUp, '~'}}, ".~"},
        {"no keyboard: a held key never comes up by itself", false,
            {{S::press, '5'}, {S::frame, 0}, {S::release, '5'}}, ".5"},
        {"no keyboard: a letter comes up in either case", false,
            {{S::press, 'w'}, {S::repeat, 'W'}, {S::release, 'W'}}, "w"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setKeyboard(c.keyboard ? &fakeKeyboard : nullptr);
        demoKeyUps.clear();
        for (const Event& event : c.events)
            run(event);
        EXPECT_EQ(demoKeyUps, c.keyUps);
    }
    setKeyboard(nullptr);
}

}  // namespace
