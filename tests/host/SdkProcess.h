#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <vector>

// Drives a hosted instance's VST3 component directly, as a host written on the SDK's interfaces
// does: the test builds the process data itself (buses, events, parameter changes) and calls the
// plug-in's setupProcessing, setActive and process with nothing of JUCE's hosting in between.
// That lets a test send what JUCE's hosting never sends (buses it does not fill, parameter
// changes inside a block) and see what happens inside process() alone.
namespace host
{

// An interface of the SDK's whose object lives on the test's stack: it is not counted and offers
// no other interface.
template <typename Interface>
class OnStack : public Interface
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

// A block's events, in the order the host sends them.
class SdkEvents final : public OnStack<Steinberg::Vst::IEventList>
{
public:
    void noteOn (int offset, int note, int channel = 0);
    void noteOff (int offset, int note, int channel = 0);
    void polyPressure (int offset, int note, float pressure, int channel = 0);

    Steinberg::int32 PLUGIN_API getEventCount() override;
    Steinberg::tresult PLUGIN_API getEvent (Steinberg::int32 index, Steinberg::Vst::Event& event) override;
    Steinberg::tresult PLUGIN_API addEvent (Steinberg::Vst::Event& event) override;

private:
    std::vector<Steinberg::Vst::Event> events;
};

// A block's parameter changes: points of each parameter at their sample offsets.
class SdkParameterChanges final : public OnStack<Steinberg::Vst::IParameterChanges>
{
public:
    void add (Steinberg::Vst::ParamID id, int offset, double value);

    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id, Steinberg::int32& index) override;

private:
    class Queue final : public OnStack<Steinberg::Vst::IParamValueQueue>
    {
    public:
        explicit Queue (Steinberg::Vst::ParamID idIn) : id (idIn) {}

        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override;
        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset, Steinberg::Vst::ParamValue& value) override;
        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 offset, Steinberg::Vst::ParamValue value, Steinberg::int32& index) override;

    private:
        struct Point
        {
            Steinberg::int32 offset;
            Steinberg::Vst::ParamValue value;
        };

        Steinberg::Vst::ParamID id;
        std::vector<Point> points;
    };

    std::vector<Queue> queues;
};

class SdkProcessor
{
public:
    // The instance's component, as JUCE's hosting created and connected it. The instance stays
    // the owner and must outlive this.
    explicit SdkProcessor (juce::AudioPluginInstance& instance);
    ~SdkProcessor();

    bool isValid() const { return component != nullptr && processor != nullptr; }

    Steinberg::tresult setupProcessing (int maxSamplesPerBlock, double rate);
    Steinberg::tresult setActive (bool active);
    Steinberg::tresult setProcessing (bool processing);

    // The main input and output buses in mono (1) or stereo (2). An active plug-in refuses.
    Steinberg::tresult setBusArrangements (int numChannels);

    // setupProcessing, the main buses switched on, setActive and setProcessing, as a host starts
    // playing.
    bool start (int maxSamplesPerBlock, double rate);

    // The VST3 identifier of one of the plug-in's own parameters, by index.
    Steinberg::Vst::ParamID parameterID (int index) const;

    // The identifier of the parameter through which the plug-in takes a MIDI controller on
    // channel 1 (Steinberg::Vst::kPitchBend, kAfterTouch or a controller number).
    Steinberg::Vst::ParamID midiControllerID (int controller) const;

    // One process call on the audio in place: one bus in and one out with the buffer's channels
    // (none when it has no channels), then as many further input buses as the host reports
    // without filling them (two channels each, no buffers). heapCalls, when given, counts the
    // heap calls made inside process().
    Steinberg::tresult process (juce::AudioBuffer<float>& audio, SdkEvents* events = nullptr,
                                SdkParameterChanges* changes = nullptr, int emptyInputBuses = 0,
                                int* heapCalls = nullptr);

private:
    juce::AudioPluginInstance& instance;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    std::vector<Steinberg::Vst::AudioBusBuffers> inputs, outputs;
    std::vector<float*> inputChannels, outputChannels;
};

// A component made by the plug-in's factory and not yet initialised, as a host written on the
// SDK's interfaces gets it (the caller releases it); nullptr when none can be made. The plug-in's
// module must be loaded already, by JUCE's hosting, which enters it as a host does: an instance
// of the plug-in must be alive.
Steinberg::Vst::IComponent* createUninitialisedComponent();

} // namespace host
