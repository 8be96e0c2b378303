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

// Moves every parameter to another legal value: the end of its range farther from where it stands.
void moveEveryParameter (QuarimelAudioProcessor& processor)
{
    for (auto* parameter : parametersOf (processor))
    {
        const auto& range = parameter->getNormalisableRange();
        const auto current = parameter->convertFrom0to1 (parameter->getValue());
        const auto target = current < (range.start + range.end) * 0.5f ? range.end : range.start;
        setThroughParameter (*parameter, parameter->convertFrom0to1 (parameter->convertTo0to1 (target)));
    }
}

// A new instance restored from the save must hold what the saving one held. A restore sets a
// value through its parameter only when it differs from the current one, which a scratch
// instance reproduces.
std::string checkReopened (const char* delivery, const char* when, QuarimelAudioProcessor& processor)
{
    const auto parameters = parametersOf (processor);
    const auto held = valuesOf (processor);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    QuarimelAudioProcessor copy, scratch;
    const auto fresh = valuesOf (copy);
    restore (copy, saved.getData(), saved.getSize());

    if (copy.refusedState.isKept())
        return std::string (delivery) + ": the save " + when + " was refused";

    const auto copied = valuesOf (copy);
    const auto scratchParameters = parametersOf (scratch);

    for (size_t i = 0; i < parameters.size(); ++i)
    {
        auto expected = held[i];

        if (! sameBits (held[i], fresh[i]))
        {
            setThroughParameter (*scratchParameters[i], held[i]);
            expected = valuesOf (scratch)[i];
        }

        if (! sameBits (copied[i], expected))
            return describe (delivery, *parameters[i], (std::string ("came back different in a new instance, saved ") + when).c_str(),
                             held[i], copied[i]);
    }

    return {};
}

std::string checkDelivery (const char* delivery, const void* data, std::size_t size)
{
    // As on opening a project: a block that a fresh instance does not restore changes nothing and
    // is what its next save gives back, until a parameter changes.
    bool refused = false;

    {
        QuarimelAudioProcessor fresh;
        const auto parameters = parametersOf (fresh);
        const auto before = valuesOf (fresh);
        restore (fresh, data, size);
        refused = fresh.refusedState.isKept();

        if (refused)
        {
            const auto after = valuesOf (fresh);

            for (size_t i = 0; i < parameters.size(); ++i)
                if (! sameBits (after[i], before[i]))
                    return describe (delivery, *parameters[i], "changed although the block was refused", before[i], after[i]);

            juce::MemoryBlock saved;
            fresh.getStateInformation (saved);

            if (saved != juce::MemoryBlock (data, size))
                return std::string (delivery) + ": the save of a refused block is not that block";

            setThroughParameter (*fresh.valueTreeState.getParameter ("RESONANCE"), 77.7f);

            if (auto failure = checkReopened (delivery, "after a refused block and a change", fresh); ! failure.empty())
                return failure;
        }
    }

    // An instance that holds the user's settings: every value stays legal, a refused block
    // changes nothing, and the settings, moved once more, survive a save and a reopening.
    QuarimelAudioProcessor processor;
    moveAwayFromDefaults (processor);
    const auto parameters = parametersOf (processor);
    const auto before = valuesOf (processor);

    restore (processor, data, size);
    const auto after = valuesOf (processor);

    for (size_t i = 0; i < parameters.size(); ++i)
    {
        if (sameBits (after[i], before[i]))
            continue;

        if (refused)
            return describe (delivery, *parameters[i], "changed although the block was refused", before[i], after[i]);

        if (! isLegal (*parameters[i], after[i]))
            return describe (delivery, *parameters[i], "took an illegal value", before[i], after[i]);
    }

    if (auto failure = checkReopened (delivery, "after the restore", processor); ! failure.empty())
        return failure;

    moveEveryParameter (processor);
    return checkReopened (delivery, "after every parameter moved", processor);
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
