/*
 * Checks two ways showMessageBox can go without a window: to an installed handler, or, with no
 * display set, to standard error, after which it returns.
 */
#include "common/tulmo/MessageBox.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string shownText;
std::string shownCaption;

void recordBox(const char* text, const char* caption)
{
    shownText = text;
    shownCaption = caption;
}

TEST(MessageBox, HandlerTakesThePlaceOfTheBox)
{
    setMessageBoxHandler(recordBox);
    showMessageBox("Could not open file: x", "(tulmo) Load");
    setMessageBoxHandler(nullptr);
    EXPECT_EQ(shownText, "Could not open file: x");
    EXPECT_EQ(shownCaption, "(tulmo) Load");
}

// In a child process, so that the environment change stays there.
TEST(MessageBoxDeathTest, WithoutDisplayWritesTextToStandardErrorAndReturns)
{
    // Exit code 0 and the trailing "returned" together show that showMessageBox came back instead
    // of ending the process.
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            showMessageBox("Could not open file: nowhere.bmp", "(tulmo) Load");
            std::fprintf(stderr, "returned\n");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "Could not open file: nowhere.bmp\nreturned");
}

}  // namespace
