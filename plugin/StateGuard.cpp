#include "StateGuard.h"

#include <juce_core/juce_core.h>

namespace
{
constexpr juce::uint32 xmlStateMagic = 0x21324356; // the framework's wrapper of XML state
constexpr int maxTextBytes = 65536;
// Each level of the reader's recursion starts at a '<' of the text, so this bounds its depth.
constexpr int maxTags = 1024;
} // namespace

bool StateGuard::admits (const void* data, int sizeInBytes)
{
    // The text exactly as the framework's reader takes it out of its wrapper; a block that the
    // reader refuses on its own is left to it.
    if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != xmlStateMagic)
        return true;

    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));

    if (length <= 0)
        return true;

    const auto textBytes = juce::jmin (sizeInBytes - 8, length);

    if (textBytes > maxTextBytes)
        return false;

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data) + 8, textBytes);

    if (text.contains ("<!DOCTYPE"))
        return false;

    // Counted over the decoded characters, as the reader sees them.
    int tags = 0;
    bool inElement = false;

    for (auto character = text.getCharPointer(); ! character.isEmpty();)
    {
        if (character.getAndAdvance() != '<')
            continue;

        if (++tags > maxTags)
            return false;

        // Inside an element, the reader loops for ever on a processing instruction followed by
        // text; the declaration and anything else before the root element are harmless.
        const auto next = *character;

        if (next == '?' && inElement)
            return false;

        inElement = inElement || (next != '?' && next != '!');
    }

    return true;
}
