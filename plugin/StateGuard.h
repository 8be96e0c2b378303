#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The framework's XML reader recurses once per nested element, through entity text as well,
// follows a document's own entity definitions into unbounded recursion, loops for ever on a
// processing instruction followed by text inside an element, and reads past the end of its text
// after invalid UTF-8 or an unclosed character reference. Reading a state into the parameter tree,
// and writing it again, takes time growing with the square of an element's attribute count, and
// memory and time with the size of the text. A damaged or hostile state could so crash or freeze
// the host; a state outside these bounds is refused before it is parsed, like one of another kind.
namespace StateGuard
{
// Far beyond the two levels, two attributes and kilobyte of the states this plug-in writes, so
// that content which other tools or later versions add fits as well.
constexpr int maxDepth = 128;
constexpr int maxAttributesPerElement = 256;
constexpr int maxTextBytes = 1 << 19;

bool admits (const void* data, int sizeInBytes);

// Whether the save of this restored tree will be admitted in turn, whatever values its parameters
// then have. The save writes text longer than the text read when the document holds characters
// that the framework writes as character references (any non-ASCII one, for a start).
bool admitsSaveOf (const juce::ValueTree& restored, const juce::AudioProcessor& processor);
} // namespace StateGuard
