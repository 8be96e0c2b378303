/*
 * Drives the loaded plug-in's VST3 component through the SDK interfaces themselves rather than
 * through JUCE's processBlock. SdkEvents and SdkParameterChanges are in-memory lists that the
 * plug-in reads back through the SDK's getters while process runs. SdkProcessor borrows the
 * component from the JUCE instance and queries its audio processor; start must succeed (setup, bus
 * activation, setActive, setProcessing, in that order) before process is called. process wraps a
 * JUCE buffer as one in-place input and output bus and can count heap calls made during the
 * plug-in's processing. createUninitialisedComponent loads the bundle's module separately and
 * creates a component that has not been initialised.
 */
#include "SdkProcess.h"

#include "../plugin/AllocationCounter.h"

#include "HostSupport.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <cstring>

namespace host
{
using namespace Steinberg;

namespace
{
// The event is zero-initialised, so busIndex, flags and the timing fields are 0 and only the type
// and offset are set; callers then fill the member that matches the type.
Vst::Event noteEvent (Vst::Event::EventTypes type, int offset)
{
    Vst::Event event {};
    event.type = (uint16) type;
    event.sampleOffset = offset;
    return event;
}
} // namespace

//==============================================================================
void SdkEvents::noteOn (int offset, int note, int channel)
{
    auto event = noteEvent (Vst::Event::kNoteOnEvent, offset);
    // In SDK field order: channel, pitch, tuning 0, velocity 0.8, length 0, and note id -1,
    // meaning no note id.
    event.noteOn = { (int16) channel, (int16) note, 0.0f, 0.8f, 0, -1 };
    events.push_back (event);
}

void SdkEvents::noteOff (int offset, int note, int channel)
{
    auto event = noteEvent (Vst::Event::kNoteOffEvent, offset);
    // Channel, pitch, release velocity 0, note id -1, tuning 0.
    event.noteOff = { (int16) channel, (int16) note, 0.0f, -1, 0.0f };
    events.push_back (event);
}

void SdkEvents::polyPressure (int offset, int note, float pressure, int channel)
{
    auto event = noteEvent (Vst::Event::kPolyPressureEvent, offset);
    // Channel, pitch, the given pressure, note id -1.
    event.polyPressure = { (int16) channel, (int16) note, pressure, -1 };
    events.push_back (event);
}

int32 PLUGIN_API SdkEvents::getEventCount()
{
    return (int32) events.size();
}

tresult PLUGIN_API SdkEvents::getEvent (int32 index, Vst::Event& event)
{
    // An out-of-range index leaves the caller's event untouched.
    if (index < 0 || (size_t) index >= events.size())
        return kInvalidArgument;

    event = events[(size_t) index];
    return kResultOk;
}

tresult PLUGIN_API SdkEvents::addEvent (Vst::Event& event)
{
    // Events are appended as they come and are never sorted by sample offset, so callers add them
    // in the order the plug-in should see them.
    events.push_back (event);
    return kResultOk;
}

//==============================================================================
void SdkParameterChanges::add (Vst::ParamID id, int offset, double value)
{
    int32 index = 0;

    // Adding twice for the same id appends a second point to that id's existing queue, in call
    // order and unsorted by offset.
    if (auto* queue = addParameterData (id, index))
        queue->addPoint (offset, value, index);
}

int32 PLUGIN_API SdkParameterChanges::getParameterCount()
{
    return (int32) queues.size();
}

Vst::IParamValueQueue* PLUGIN_API SdkParameterChanges::getParameterData (int32 index)
{
    // An out-of-range index yields a null queue rather than an error code.
    return index >= 0 && (size_t) index < queues.size() ? &queues[(size_t) index] : nullptr;
}

Vst::IParamValueQueue* PLUGIN_API SdkParameterChanges::addParameterData (const Vst::ParamID& id, int32& index)
{
    // A linear search keeps each id in at most one queue; the pointer returned stays valid only
    // until a new id makes the vector grow.
    for (size_t i = 0; i < queues.size(); ++i)
    {
        if (queues[i].getParameterId() == id)
        {
            index = (int32) i;
            return &queues[i];
        }
    }

    index = (int32) queues.size();
    queues.emplace_back (id);
    return &queues.back();
}

int32 PLUGIN_API SdkParameterChanges::Queue::getPointCount()
{
    return (int32) points.size();
}

tresult PLUGIN_API SdkParameterChanges::Queue::getPoint (int32 index, int32& offset, Vst::ParamValue& value)
{
    if (index < 0 || (size_t) index >= points.size())
        return kInvalidArgument;

    offset = points[(size_t) index].offset;
    value = points[(size_t) index].value;
    return kResultOk;
}

tresult PLUGIN_API SdkParameterChanges::Queue::addPoint (int32 offset, Vst::ParamValue value, int32& index)
{
    // The new point's index is its position, so the first point of a queue gets 0.
    index = (int32) points.size();
    points.push_back ({ offset, value });
    return kResultOk;
}

//==============================================================================
SdkProcessor::SdkProcessor (juce::AudioPluginInstance& instanceIn) : instance (instanceIn)
{
    // JUCE's VST3 hosting hands out the plug-in's component here.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    component = static_cast<Vst::IComponent*> (instance.getPlatformSpecificData());
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    if (component == nullptr || component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor) != kResultOk)
        processor = nullptr;
}

SdkProcessor::~SdkProcessor()
{
    // Only the audio-processor reference that queryInterface added is released; the component's
    // reference was not added here, so it is left alone.
    if (processor != nullptr)
        processor->release();
}

tresult SdkProcessor::setupProcessing (int maxSamplesPerBlock, double rate)
{
    // A zeroed setup, then realtime mode with 32-bit samples, the only sample size process hands
    // over.
    Vst::ProcessSetup setup {};
    setup.processMode = Vst::kRealtime;
    setup.symbolicSampleSize = Vst::kSample32;
    setup.maxSamplesPerBlock = maxSamplesPerBlock;
    setup.sampleRate = rate;
    return processor->setupProcessing (setup);
}

tresult SdkProcessor::setActive (bool active)
{
    // Activation goes to the component, while setProcessing goes to the audio processor.
    return component->setActive (active ? 1 : 0);
}

tresult SdkProcessor::setProcessing (bool processing)
{
    return processor->setProcessing (processing ? 1 : 0);
}

bool SdkProcessor::start (int maxSamplesPerBlock, double rate)
{
    // It returns before touching any bus if the processor is missing or rejects the setup.
    if (! isValid() || setupProcessing (maxSamplesPerBlock, rate) != kResultOk)
        return false;

    // The main audio buses and the event input are switched on, as hosts do before activating.
    for (const auto& [type, direction] : { std::pair { Vst::kAudio, Vst::kInput }, std::pair { Vst::kAudio, Vst::kOutput },
                                           std::pair { Vst::kEvent, Vst::kInput } })
        if (component->activateBus (type, direction, 0, true) != kResultOk)
            return false;

    // The && means setProcessing is called only once setActive has succeeded.
    return setActive (true) == kResultOk && setProcessing (true) == kResultOk;
}

tresult SdkProcessor::setBusArrangements (int numChannels)
{
    // The same arrangement is used for the single input bus and the single output bus.
    auto arrangement = numChannels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
    return processor->setBusArrangements (&arrangement, 1, &arrangement, 1);
}

Vst::ParamID SdkProcessor::parameterID (int index) const
{
    // For an index past the end, JUCE's Array hands back null, so the result is kNoParamId.
    const auto* parameter = dynamic_cast<const juce::HostedAudioProcessorParameter*> (instance.getParameters()[index]);
    // The hosted parameter's string ID holds the VST3 ParamID in decimal.
    return parameter != nullptr ? (Vst::ParamID) parameter->getParameterID().getLargeIntValue() : Vst::kNoParamId;
}

Vst::ParamID SdkProcessor::midiControllerID (int controller) const
{
    // The plug-in's VST3 client publishes one such parameter per channel and controller, named
    // after both.
    const auto name = "MIDI CC 0|" + juce::String (controller);

    // The first parameter whose name matches wins; for controller 7 the name sought is "MIDI CC
    // 0|7", that is, channel 0.
    for (const auto* parameter : instance.getParameters())
        if (const auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (parameter); hosted != nullptr && hosted->getName (100) == name)
            return (Vst::ParamID) hosted->getParameterID().getLargeIntValue();

    return Vst::kNoParamId;
}

tresult SdkProcessor::process (juce::AudioBuffer<float>& audio, SdkEvents* events, SdkParameterChanges* changes,
                               int emptyInputBuses, int* heapCalls)
{
    const auto numChannels = audio.getNumChannels();
    // The output pointers are the input pointers, so the plug-in processes in place and its result
    // lands in the caller's buffer.
    inputChannels.assign (audio.getArrayOfWritePointers(), audio.getArrayOfWritePointers() + numChannels);
    outputChannels = inputChannels;

    inputs.clear();
    outputs.clear();

    // With no channels, no bus is passed at all and both bus arrays are null.
    if (numChannels > 0)
    {
        Vst::AudioBusBuffers bus {};
        bus.numChannels = numChannels;
        bus.channelBuffers32 = inputChannels.data();
        inputs.push_back (bus);
        bus.channelBuffers32 = outputChannels.data();
        outputs.push_back (bus);

        // Each extra input bus declares two channels but holds no channel pointers.
        for (int i = 0; i < emptyInputBuses; ++i)
        {
            Vst::AudioBusBuffers empty {};
            empty.numChannels = 2;
            inputs.push_back (empty);
        }
    }

    Vst::ProcessData data {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = audio.getNumSamples();
    data.numInputs = (int32) inputs.size();
    data.numOutputs = (int32) outputs.size();
    data.inputs = inputs.empty() ? nullptr : inputs.data();
    data.outputs = outputs.empty() ? nullptr : outputs.data();
    data.inputParameterChanges = changes;
    data.inputEvents = events;

    // Heap calls are counted only when the caller asks for them.
    if (heapCalls == nullptr)
        return processor->process (data);

    // The result starts as kResultFalse, so it stays a failure if the counted call never runs.
    tresult result = kResultFalse;
    *heapCalls = quarimel_test::heapCallsDuring ([&] { result = processor->process (data); });
    return result;
}

//==============================================================================
Vst::IComponent* createUninitialisedComponent()
{
    // The bundle holds the module built for one machine, in a folder named for it.
    const auto modules = bundle().getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so");
    juce::DynamicLibrary module;

    // The bundle must hold exactly one module; none or several give a null component.
    if (modules.size() != 1 || ! module.open (modules.getFirst().getFullPathName()))
        return nullptr;

    using GetFactory = IPluginFactory* (PLUGIN_API*)();
    const auto getFactory = reinterpret_cast<GetFactory> (module.getFunction ("GetPluginFactory"));
    auto* factory = getFactory != nullptr ? getFactory() : nullptr;

    if (factory == nullptr)
        return nullptr;

    Vst::IComponent* component = nullptr;

    // The loop stops at the first audio-effect class that yields a component; a failed
    // createInstance resets the pointer and the search goes on.
    for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
    {
        PClassInfo info {};

        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            if (factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component)) != kResultOk)
                component = nullptr;
    }

    // The factory is released in every case past this point; the component keeps the reference
    // createInstance gave it, and initialize is never called on it.
    factory->release();
    return component;
}

} // namespace host
