#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace test_support
{
// Tests that open windows need an X display, which the README's test command provides under
// Xvfb. Without one, JUCE's windows and a hosted editor's X embedding crash the test instead of
// failing it, so such tests look first. Empty when there is a display; otherwise what to run.
inline std::string missingScreen()
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        return {};

    const char* display = std::getenv ("DISPLAY");
    const std::string where = display != nullptr && *display != 0 ? std::string (" at DISPLAY=") + display
                                                                  : std::string (" (DISPLAY is not set)");

    return "This test opens windows and finds no X display" + where
         + ": run the tests with `bash scripts/test.sh`, or with `xvfb-run -a ctest` in the build folder";
}
} // namespace test_support

// Fails the test at once, with one line naming the command to use, when no window can be shown.
#define REQUIRE_SCREEN()                                                               \
    do                                                                                 \
    {                                                                                  \
        if (const auto problem = test_support::missingScreen(); ! problem.empty())     \
            GTEST_FAIL() << problem;                                                   \
    } while (false)
