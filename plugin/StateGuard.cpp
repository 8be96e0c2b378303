#include "StateGuard.h"

#include <juce_core/juce_core.h>

#include <cstring>

namespace
{
constexpr juce::uint32 xmlStateMagic = 0x21324356; // the framework's wrapper of XML state
constexpr int maxTextBytes = 65536;
// Each level of the reader's recursion starts at a '<' of the text, so this bounds its depth.
constexpr int maxTags = 1024;

bool startsWithIgnoringCase (juce::CharPointer_UTF8 text, const char* word)
{
    return text.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (word), (int) std::strlen (word)) == 0;
}

// A reference after '&' as the states we write have them: one of the five named characters, or a
// number of a character that exists, always closed by ';'. The reader steps past the end of the
// text after an unclosed numeric reference, takes any other "&...;" for markup to parse, and
// turns a number beyond Unicode into invalid UTF-8 inside its strings.
bool isPlainReference (juce::CharPointer_UTF8 text)
{
    for (const auto* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        if (startsWithIgnoringCase (text, name))
            return true;

    if (text.getAndAdvance() != '#')
        return false;

    const bool hex = *text == 'x' || *text == 'X';

    if (hex)
        ++text;

    juce::int64 code = 0;
    int digits = 0;

    for (;; ++digits)
    {
        const auto c = text.getAndAdvance();

        if (c == ';')
            break;

        const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue (c) : (c >= '0' && c <= '9' ? (int) (c - '0') : -1);

        if (digit < 0 || digits >= (hex ? 8 : 12))
            return false;

        code = code * (hex ? 16 : 10) + digit;
    }

    return digits > 0 && code > 0 && code <= 0x10ffff;
}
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

    const auto* bytes = static_cast<const char*> (data) + 8;

    // The reader's character pointer steps over invalid UTF-8 by its lead bytes alone, out past
    // the end of the text.
    if (! juce::CharPointer_UTF8::isValidString (bytes, textBytes))
        return false;

    const auto text = juce::String::fromUTF8 (bytes, textBytes);

    if (text.contains ("<!DOCTYPE"))
        return false;

    // Scanned over the decoded characters, as the reader sees them.
    int tags = 0;
    bool inElement = false;

    for (auto character = text.getCharPointer(); ! character.isEmpty();)
    {
        const auto c = character.getAndAdvance();

        if (c == '&' && ! isPlainReference (character))
            return false;

        if (c != '<')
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
