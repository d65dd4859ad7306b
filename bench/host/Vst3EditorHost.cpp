// The built VST3 plug-in in JUCE's own VST3 host (the one the VST3 host tests load it with), its
// editor open in a window of its own on the X display, at a host-side content scale, with a
// programme played through it in real time while it is told to play: the host bench
// bench/Vst3HostCpu.sh measures it from outside.
//
//   Vst3EditorHost BUNDLE SCALE      SCALE: the content scale handed to the plug-in's view (1, 2, ...),
//                                    or "none" for no editor (the host alone, the baseline)
//
// Reads the commands "play" and "stop" on stdin (one a line; it starts stopped: silence goes
// through). Prints "window ID WIDTHxHEIGHT" (the host's top-level X window, decimal, and its size)
// once the editor is shown, or "no editor" for "none". Runs until stdin ends or it is killed.
// Well at Drive 80, as the LV2 host bench plays it.

#include "bench/PinkProgramme.h"
#include "tests/host/vst3/HostedPlugin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int programmeSeconds = 10;
/** The programme's hits: its level swells and falls three times a second by up to 60 %. */
constexpr double tremoloHz = 3.0;
constexpr float tremoloDepth = 0.6f;

/** Pink noise about -6 dBFS with a tremolo: loud enough to keep the face hot, with hits. */
juce::AudioBuffer<float> makeProgramme()
{
    juce::AudioBuffer<float> programme (2, (int) sampleRate * programmeSeconds);
    fillPinkProgramme (programme, 2.0f);
    for (int i = 0; i < programme.getNumSamples(); ++i)
    {
        const double phase = juce::MathConstants<double>::twoPi * tremoloHz * i / sampleRate;
        const float gain = 1.0f - tremoloDepth * 0.5f * (1.0f + (float) std::sin (phase));
        for (int c = 0; c < programme.getNumChannels(); ++c)
            programme.setSample (c, i, programme.getSample (c, i) * gain);
    }
    return programme;
}

/** Processes blocks at the pace of real time, as a host's audio thread does: the programme while
    `playing`, silence otherwise. */
class AudioThread : public juce::Thread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& hosted) : juce::Thread ("audio"), instance (hosted) {}
    ~AudioThread() override { stopThread (2000); }

    std::atomic<bool> playing{ false };

private:
    void run() override
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        int position = 0;
        const double blockMs = 1000.0 * blockSize / sampleRate;
        double due = juce::Time::getMillisecondCounterHiRes();
        while (!threadShouldExit())
        {
            for (int c = 0; c < 2; ++c)
                if (playing)
                    block.copyFrom (c, 0, programme, c, position, blockSize);
                else
                    block.clear (c, 0, blockSize);
            position = (position + blockSize) % (programme.getNumSamples() - blockSize);
            instance.processBlock (block, midi);

            due += blockMs;
            const double wait = due - juce::Time::getMillisecondCounterHiRes();
            if (wait > 0.0)
                juce::Thread::sleep ((int) std::ceil (wait));
            else if (wait < -100.0)
                due = juce::Time::getMillisecondCounterHiRes(); // fell behind: no catching up in a burst
        }
    }

    juce::AudioPluginInstance& instance;
    const juce::AudioBuffer<float> programme = makeProgramme();
};

/** The host's window: the plug-in's editor (JUCE's VST3 plug-in window) filling it. */
class HostWindow : public juce::Component
{
public:
    explicit HostWindow (juce::AudioProcessorEditor& pluginEditor) : editor (pluginEditor)
    {
        setName ("Charrel VST3 host");
        setOpaque (true);
        addAndMakeVisible (editor);
        fitEditor();
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    void childBoundsChanged (juce::Component*) override { fitEditor(); }

private:
    void fitEditor() { setSize (editor.getWidth(), editor.getHeight()); }

    juce::AudioProcessorEditor& editor;
};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s BUNDLE SCALE|none\n", argv[0]);
        return 2;
    }
    const juce::String bundle (argv[1]), scaleArgument (argv[2]);
    const bool withEditor = scaleArgument != "none";

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::String error;
    auto instance = HostedPlugin::load (bundle, sampleRate, blockSize, error,
                                        [] (juce::AudioPluginInstance& loaded)
                                        {
                                            const auto parameters = HostedPlugin::findParameters (loaded);
                                            parameters[HostedPlugin::page]->setValue (1.0f); // Well
                                            parameters[HostedPlugin::drive]->setValue (0.8f);
                                        });
    if (instance == nullptr)
    {
        std::fprintf (stderr, "could not load %s: %s\n", bundle.toRawUTF8(), error.toRawUTF8());
        return 1;
    }

    AudioThread audio (*instance);
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostWindow> window;
    if (withEditor)
    {
        editor.reset (instance->createEditor());
        if (editor == nullptr)
        {
            std::fprintf (stderr, "the plug-in gave no editor\n");
            return 1;
        }
        window = std::make_unique<HostWindow> (*editor);
        window->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        window->setVisible (true);
        // The host-side scale of a HiDPI screen: JUCE's plug-in window hands it to the plug-in's
        // view as its content scale factor, and takes the view's new size.
        editor->setScaleFactor ((float) scaleArgument.getDoubleValue());
    }

    // Once the window is up and sized: its id, then the audio and the commands start.
    std::thread commands;
    juce::Timer::callAfterDelay (
        1000,
        [&]
        {
            if (auto* peer = window != nullptr ? window->getPeer() : nullptr)
                std::printf ("window %lu %dx%d\n", (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle(),
                             window->getWidth(), window->getHeight());
            else
                std::printf ("no editor\n");
            std::fflush (stdout);
            audio.startThread (juce::Thread::Priority::highest);
            commands = std::thread (
                [&audio]
                {
                    for (std::string line; std::getline (std::cin, line);)
                        if (line == "play" || line == "stop")
                            audio.playing = line == "play";
                    juce::MessageManager::getInstance()->stopDispatchLoop();
                });
        });

    // The host's message loop, as a host runs it: the plug-in's window, timers and repaints.
    juce::MessageManager::getInstance()->runDispatchLoop();
    if (commands.joinable())
        commands.join();
    audio.stopThread (2000);
    window.reset();
    editor.reset();
    return 0;
}
