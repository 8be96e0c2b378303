// The plug-in's own window as a host opens it: embedded in a window of the host, under the
// X server the tests run on.

#include "HostSupport.h"
#include "ScreenCheck.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace juce
{
// The message loop's single step on Linux; the host's JUCE is built without modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// The plug-in draws into an X window of its own inside the host's, so its picture is only on
// the screen, not in a snapshot of the host's component.
juce::Image screenshot (juce::Rectangle<int> area)
{
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    if (auto* shot = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto pixel = XGetPixel (shot, x, y);
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) ((pixel & shot->red_mask) >> 16),
                                                      (juce::uint8) ((pixel & shot->green_mask) >> 8),
                                                      (juce::uint8) (pixel & shot->blue_mask)));
            }

        XDestroyImage (shot);
    }

    XCloseDisplay (display);
    return image;
}

bool near (juce::Colour actual, juce::uint32 expected, int tolerance)
{
    const juce::Colour e (expected);
    return std::abs (actual.getRed() - e.getRed()) <= tolerance && std::abs (actual.getGreen() - e.getGreen()) <= tolerance
        && std::abs (actual.getBlue() - e.getBlue()) <= tolerance;
}
} // namespace

TEST (HostedEditorOnScreen, OpensAFixedWindowAndDrawsIt)
{
    REQUIRE_SCREEN();
    auto instance = host::createPreparedInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 300);
    EXPECT_EQ (editor->getHeight(), 600);
    EXPECT_FALSE (editor->isResizable());

    editor->setTopLeftPosition (10, 10);
    editor->addToDesktop (0);
    editor->setVisible (true);

    // The plug-in paints asynchronously, later on a loaded machine: wait for the picture.
    juce::Image image;

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        pumpMessages (100);
        image = screenshot (editor->getScreenBounds());

        if (image.isValid() && near (image.getPixelAt (150, 552), 0xff46b29e, 40))
            break;
    }

    ASSERT_TRUE (image.isValid());
    pumpMessages (200);
    image = screenshot (editor->getScreenBounds());

    const juce::File folder (QUARIMEL_SNAPSHOT_DIR);
    folder.createDirectory();
    juce::FileOutputStream stream (folder.getChildFile ("hosted-editor.png"));
    stream.setPosition (0);
    stream.truncate();
    juce::PNGImageFormat().writeImageToStream (image, stream);

    // Blue ground in a motif-free panel, the green top panel, and the logo's colour.
    EXPECT_TRUE (near (image.getPixelAt (60, 300), 0xff344e5c, 2));
    EXPECT_TRUE (near (image.getPixelAt (40, 150), 0xff4ab19d, 2));

    int logoPixels = 0;

    for (int y = 550; y < 586; ++y)
        for (int x = 132; x < 168; ++x)
            logoPixels += near (image.getPixelAt (x, y), 0xff46b29e, 3) ? 1 : 0;

    EXPECT_GT (logoPixels, 100);

    editor.reset();
    instance->releaseResources();
}

// Closing the window while the host automates and plays: the plug-in stops listening before
// its window goes, so nothing reaches a closed window.
TEST (HostedEditorConcurrency, OpensAndClosesAThousandTimesWhileTheHostAutomatesAndPlays)
{
    REQUIRE_SCREEN();
    auto instance = host::createPreparedInstance();
    ASSERT_NE (instance, nullptr);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, host::blockSize);
        juce::MidiBuffer midi;
        juce::Random random (7);

        for (int step = 0; running; ++step)
        {
            for (int index = 0; index < host::numOwnParameters; ++index)
                host::automate (*instance, index, random.nextFloat());

            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < host::blockSize; ++s)
                    buffer.setSample (c, s, random.nextFloat() - 0.5f);

            instance->processBlock (buffer, midi);
            ++blocks;

            // A host plays in real time; unpaced automation would flood the plug-in's
            // message thread faster than any host could.
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    for (int i = 0; i < 1000; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());

        if (editor == nullptr)
        {
            ADD_FAILURE() << "no editor at cycle " << i;
            break;
        }

        editor->addToDesktop (0);
        editor->setVisible (true);
        pumpMessages (i % 100 == 0 ? 50 : 2);
        editor.reset();
    }

    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (instance->getActiveEditor(), nullptr);
    instance->releaseResources();
}
