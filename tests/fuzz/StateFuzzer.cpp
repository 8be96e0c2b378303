// libFuzzer target: every input is a saved state handed to the processor (StateCheck.h). Run it
// with scripts/fuzz.sh.

#include "StateCheck.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The processor's parameter tree needs JUCE's message manager for its whole life. Never shut
    // down: at exit, JUCE's own statics go before a static initialiser of ours would.
    static const auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto failure = quarimel_fuzz::checkRestore (data, size);

    if (! failure.empty())
    {
        std::fprintf (stderr, "%s\n", failure.c_str());
        std::abort();
    }

    return 0;
}
