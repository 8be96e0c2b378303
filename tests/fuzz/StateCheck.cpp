#include "StateCheck.h"

#include "PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <optional>
#include <sstream>
#include <vector>

namespace quarimel_fuzz
{
namespace
{
constexpr char trailerTag[] = "JUCEPrivateData";
constexpr std::size_t trailerTagSize = sizeof (trailerTag) - 1;

// The VST3 client's reading of a block that ends in its trailer: the 64-bit size of its private
// data stands before the tag and 64 zero bits before the private data; it passes on what precedes
// them, unless that is nothing. A trailer that does not fit in the block, or lacks its zeros, is
// taken for none, and the client passes on the whole block.
std::optional<std::size_t> partBeforeTrailer (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*> (data);

    if (size < trailerTagSize + 8 || std::memcmp (bytes + size - trailerTagSize, trailerTag, trailerTagSize) != 0)
        return std::nullopt;

    const auto privateSize = static_cast<std::uint64_t> (juce::ByteOrder::littleEndianInt64 (bytes + size - trailerTagSize - 8));
    const auto fixedSize = trailerTagSize + 16;

    if (size < fixedSize || privateSize > size - fixedSize)
        return std::nullopt;

    const auto part = static_cast<std::size_t> (size - fixedSize - privateSize);

    if (juce::ByteOrder::littleEndianInt64 (bytes + part) != 0 || part == 0)
        return std::nullopt;

    return part;
}

std::vector<juce::RangedAudioParameter*> parametersOf (QuarimelAudioProcessor& processor)
{
    std::vector<juce::RangedAudioParameter*> parameters;

    for (auto* parameter : processor.getParameters())
        parameters.push_back (static_cast<juce::RangedAudioParameter*> (parameter));

    return parameters;
}

std::vector<float> valuesOf (QuarimelAudioProcessor& processor)
{
    std::vector<float> values;

    for (auto* parameter : parametersOf (processor))
        values.push_back (processor.valueTreeState.getRawParameterValue (parameter->getParameterID())->load());

    return values;
}

void setThroughParameter (juce::RangedAudioParameter& parameter, float value)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

// Every parameter away from its default, so that "unchanged" cannot pass by a fall-back to it.
void moveAwayFromDefaults (QuarimelAudioProcessor& processor)
{
    const std::pair<const char*, float> values[] {
        { "MIDIMODE", 1.0f }, { "BANDMODE", 2.0f }, { "root_frequency", 1000.0f }, { "RATIO", 1.1f },
        { "RESONANCE", 33.3f }, { "band_selector", 0.55f }, { "ATTACK", 2.0f }, { "DECAY", 0.05f },
        { "DRYWET", 0.5f }, { "C", 1.0f }, { "D", 1.0f }, { "E", 1.0f }, { "FSHARP", 1.0f },
        { "GSHARP", 1.0f }, { "ASHARP", 1.0f },
    };

    for (const auto& [id, value] : values)
        setThroughParameter (*processor.valueTreeState.getParameter (id), value);
}

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

bool isLegal (const juce::RangedAudioParameter& parameter, float value)
{
    const auto& range = parameter.getNormalisableRange();

    if (! std::isfinite (value) || value < range.start || value > range.end)
        return false;

    // At the root frequency's fine interval the framework's own conversions leave a value up to
    // one float step beside the grid.
    const auto snapped = range.snapToLegalValue (value);
    return snapped == value || snapped == std::nextafter (value, range.start) || snapped == std::nextafter (value, range.end);
}

std::string describe (const char* delivery, const juce::RangedAudioParameter& parameter, const char* what,
                      float from, float to)
{
    std::ostringstream out;
    out << std::setprecision (9) << delivery << ": " << parameter.getParameterID() << " " << what << " (" << from
        << " -> " << to << ")";
    return out.str();
}

void restore (QuarimelAudioProcessor& processor, const void* data, std::size_t size)
{
    processor.setStateInformation (data, static_cast<int> (size));
}

std::string checkDelivery (const char* delivery, const void* data, std::size_t size)
{
    QuarimelAudioProcessor processor;
    moveAwayFromDefaults (processor);
    const auto parameters = parametersOf (processor);
    const auto before = valuesOf (processor);

    restore (processor, data, size);
    auto after = valuesOf (processor);

    for (size_t i = 0; i < parameters.size(); ++i)
        if (! sameBits (after[i], before[i]) && ! isLegal (*parameters[i], after[i]))
            return describe (delivery, *parameters[i], "took an illegal value", before[i], after[i]);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    // A block that is not restored changes nothing and comes back from the save as it was, until
    // a parameter changes; from then on the save is the processor's own.
    if (processor.refusedState.isKept())
    {
        for (size_t i = 0; i < parameters.size(); ++i)
            if (! sameBits (after[i], before[i]))
                return describe (delivery, *parameters[i], "changed although the block was refused", before[i], after[i]);

        if (saved != juce::MemoryBlock (data, size))
            return std::string (delivery) + ": the save of a refused block is not that block";

        setThroughParameter (*processor.valueTreeState.getParameter ("RESONANCE"), 77.7f);
        after = valuesOf (processor);
        processor.getStateInformation (saved);
    }

    restore (processor, saved.getData(), saved.getSize());

    if (processor.refusedState.isKept())
        return std::string (delivery) + ": the processor's own save was refused";

    const auto again = valuesOf (processor);

    for (size_t i = 0; i < parameters.size(); ++i)
        if (! sameBits (again[i], after[i]))
            return describe (delivery, *parameters[i], "moved when its own save was restored", after[i], again[i]);

    QuarimelAudioProcessor copy, scratch;
    const auto fresh = valuesOf (copy);
    restore (copy, saved.getData(), saved.getSize());
    const auto copied = valuesOf (copy);
    const auto scratchParameters = parametersOf (scratch);

    for (size_t i = 0; i < parameters.size(); ++i)
    {
        // A restore sets a value through its parameter only when it differs from the current one.
        auto expected = after[i];

        if (! sameBits (after[i], fresh[i]))
        {
            setThroughParameter (*scratchParameters[i], after[i]);
            expected = valuesOf (scratch)[i];
        }

        if (! sameBits (copied[i], expected))
            return describe (delivery, *parameters[i], "came back different in a new instance", after[i], copied[i]);
    }

    return {};
}
} // namespace

std::string checkRestore (const void* data, std::size_t size)
{
    auto failure = checkDelivery ("whole block", data, size);

    if (failure.empty())
        if (const auto part = partBeforeTrailer (data, size))
            failure = checkDelivery ("part before the trailer", data, *part);

    return failure;
}

} // namespace quarimel_fuzz
