#include "StateGuard.h"

#include <cstring>

namespace
{
constexpr juce::uint32 xmlStateMagic = 0x21324356; // the framework's wrapper of XML state

// Longer than any value that a save writes for a parameter (at most 22 characters, for a number
// below 0.0001).
constexpr const char* longestSavedValue = "00000000000000000000000000000000";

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

// References and processing instructions, wherever they stand (in comments and attribute values
// too, which costs nothing in the states we write).
bool hasOnlyPlainMarkup (const juce::String& text)
{
    bool seenElement = false;

    for (auto character = text.getCharPointer(); ! character.isEmpty();)
    {
        const auto c = character.getAndAdvance();

        if (c == '&' && ! isPlainReference (character))
            return false;

        if (c != '<')
            continue;

        // Inside an element, the reader loops for ever on a processing instruction followed by
        // text; the declaration and anything else before the root element are harmless.
        const auto next = *character;

        if (next == '?' && seenElement)
            return false;

        seenElement = seenElement || (next != '?' && next != '!');
    }

    return true;
}

bool isNameCharacter (juce::juce_wchar c)
{
    if (c < 128)
        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';

    return c >= 160 && juce::CharacterFunctions::isLetterOrDigit (c);
}

bool isSpace (juce::juce_wchar c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void skipSpaces (juce::CharPointer_UTF8& text)
{
    while (isSpace (*text))
        ++text;
}

void skipName (juce::CharPointer_UTF8& text)
{
    while (isNameCharacter (*text))
        ++text;
}

// Skips the text up to and including the given end; false when the text ends first.
bool skipPast (juce::CharPointer_UTF8& text, const char* end)
{
    const auto found = text.indexOf (juce::CharPointer_ASCII (end));

    if (found < 0)
        return false;

    text += found + (int) std::strlen (end);
    return true;
}

enum class Tag
{
    opens,
    isEmpty,
    malformed
};

// A start tag after its '<', as the reader takes it: a name, attributes each with a name, '=' and
// a quoted value, then "/>" or ">". Where a tag departs from that, the reader goes on as if the
// rest were text or more elements, which the count here would miss, so such a tag is refused.
Tag readStartTag (juce::CharPointer_UTF8& text)
{
    if (! isNameCharacter (*text))
        return Tag::malformed;

    skipName (text);

    for (int attributes = 0;; ++attributes)
    {
        skipSpaces (text);

        if (*text == '>')
        {
            ++text;
            return Tag::opens;
        }

        if (*text == '/')
        {
            ++text;
            return text.getAndAdvance() == '>' ? Tag::isEmpty : Tag::malformed;
        }

        if (attributes == StateGuard::maxAttributesPerElement || ! isNameCharacter (*text))
            return Tag::malformed;

        skipName (text);
        skipSpaces (text);

        if (text.getAndAdvance() != '=')
            return Tag::malformed;

        skipSpaces (text);
        const auto quote = text.getAndAdvance();

        if (quote != '"' && quote != '\'')
            return Tag::malformed;

        for (;;)
        {
            const auto c = text.getAndAdvance();

            if (c == quote)
                break;

            if (c == 0)
                return Tag::malformed;
        }
    }
}

// The root element's nesting and attribute counts, as the reader recurses through it.
bool isWithinBounds (const juce::String& text)
{
    int depth = 0;

    for (auto character = text.getCharPointer(); ! character.isEmpty();)
    {
        if (character.getAndAdvance() != '<')
            continue;

        if (character.compareUpTo (juce::CharPointer_ASCII ("!--"), 3) == 0)
        {
            if (! skipPast (character, "-->"))
                return true;
        }
        else if (character.compareUpTo (juce::CharPointer_ASCII ("![CDATA["), 8) == 0)
        {
            if (! skipPast (character, "]]>"))
                return true;
        }
        else if (*character == '?')
        {
            if (! skipPast (character, "?>"))
                return true;
        }
        else if (*character == '/')
        {
            // The reader ends the current element at any closing tag; after the root's it stops.
            if (! skipPast (character, ">") || --depth <= 0)
                return true;
        }
        else
        {
            switch (readStartTag (character))
            {
                case Tag::malformed:
                    return false;
                case Tag::isEmpty:
                    if (depth == 0)
                        return true;
                    break;
                case Tag::opens:
                    if (++depth > StateGuard::maxDepth)
                        return false;
                    break;
            }
        }
    }

    return true;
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
    return ! text.contains ("<!DOCTYPE") && hasOnlyPlainMarkup (text) && isWithinBounds (text);
}

bool StateGuard::admitsSaveOf (const juce::ValueTree& restored, const juce::AudioProcessor& processor)
{
    auto saved = restored.createCopy();

    // The parameter tree binds each parameter to the last child of the root that names it,
    // whatever the child's tag, and a save writes the parameter's value there; earlier children
    // that name it keep what they hold.
    const juce::Identifier idProperty ("id");

    for (auto* parameter : processor.getParameters())
    {
        const auto id = static_cast<const juce::RangedAudioParameter*> (parameter)->getParameterID();

        for (auto index = saved.getNumChildren(); --index >= 0;)
        {
            auto child = saved.getChild (index);

            if (child.getProperty (idProperty).toString() == id)
            {
                child.setProperty ("value", longestSavedValue, nullptr);
                break;
            }
        }
    }

    juce::MemoryBlock block;

    if (const auto xml = saved.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, block);

    return admits (block.getData(), (int) block.getSize());
}
