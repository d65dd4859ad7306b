#pragma once

#include "FaceEditorProbe.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <memory>
#include <vector>

namespace face::test
{
/** What the audio side shows the face during one tick. */
struct FaceInputs
{
    /** Output level in dBFS; below -150 publishes 0 (silence). */
    float levelDb = -200.0f;
    /** Whether a new audio block arrives before the tick (false: the audio has stopped). */
    bool blocks = true;
    float thermalMemory = 0.0f;
    float gridBlocking = 0.0f;
    float slewBiteRate = 0.0f;
    float heat = 0.0f;
    /** The "drive" parameter, 0..100. */
    float drive = 0.0f;
    /** The "page" parameter: 0 Rare, 1 Medium, 2 Well. */
    int page = 0;
};

/** The number of live particles in the five pools. */
inline int liveParticles (const FaceState& face)
{
    int n = 0;
    const auto count = [&n] (const auto& pool)
    {
        for (const auto& p : pool)
            n += p.alive ? 1 : 0;
    };
    count (face.sparks);
    count (face.drops);
    count (face.flashes);
    count (face.spatter);
    count (face.embers);
    return n;
}

/** Sets a parameter to a plain value the way a host does. */
inline void setParameter (CharrelProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

/** Sets the parameters and publishes the inputs as the processor would after a block. Without a
    block the values are written all the same (standing for what the last block left), but no peak
    is raised and the counter stays. */
inline void publishInputs (CharrelProcessor& processor, FaceEditorProbe& editor, const FaceInputs& in)
{
    if (processor.parameters.getRawParameterValue ("drive")->load() != in.drive)
        setParameter (processor, "drive", in.drive);
    if (editor.currentPage() != in.page)
        setParameter (processor, "page", (float) in.page);

    const float level = in.levelDb < -150.0f ? 0.0f : std::pow (10.0f, in.levelDb / 20.0f);
    processor.heat = in.heat;
    processor.outputLevel = level;
    processor.thermalMemory = in.thermalMemory;
    processor.gridBlocking = in.gridBlocking;
    processor.slewBiteRate = in.slewBiteRate;
    if (in.blocks)
    {
        processor.outputPeak.raise (level);
        processor.gridPeak.raise (in.gridBlocking);
        ++processor.blockCounter;
    }
}

/** Publishes the inputs, moves the probe's clock on by `milliseconds` and runs one tick. */
inline void tickWith (CharrelProcessor& processor, FaceEditorProbe& editor, const FaceInputs& in,
                      double milliseconds = 1000.0 / 60.0)
{
    publishInputs (processor, editor, in);
    editor.clockMs += milliseconds;
    editor.tick();
}

/** A processor and the real editor on it with its own timer stopped, so that only the test ticks. */
struct FaceUnderTest
{
    FaceUnderTest()
    {
        editor = std::make_unique<FaceEditorProbe> (processor);
        editor->animator.stopTimer();
    }

    void tick (const FaceInputs& in, double milliseconds = 1000.0 / 60.0)
    {
        tickWith (processor, *editor, in, milliseconds);
    }

    CharrelProcessor processor;
    std::unique_ptr<FaceEditorProbe> editor;
};

/** Records the areas a component asks to repaint (through the component's cached-image hook) and
    keeps them from reaching a window. The component owns it once installed. */
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    static RepaintRecorder& installOn (juce::Component& component)
    {
        auto* recorder = new RepaintRecorder (component);
        component.setCachedComponentImage (recorder);
        recorder->areas.clear(); // installing it repaints the whole component
        return *recorder;
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.push_back (owner.getLocalBounds());
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return false;
    }
    void releaseResources() override {}

    std::vector<juce::Rectangle<int>> areas;

private:
    explicit RepaintRecorder (juce::Component& c) : owner (c) {}
    juce::Component& owner;
};

/** Puts a component in a window of its own for the scope's life (the tests run under Xvfb). */
/** Puts the pointer at a point of the editor: its screen position is worked out whenever the tick
    asks, so a window that the X server has moved in the meantime still sees the same point. */
inline void aimPointerAt (FaceEditorProbe& editor, juce::Point<float> local)
{
    editor.pointerSource = [&editor, local]() -> std::optional<juce::Point<float>>
    { return editor.localPointToGlobal (local); };
}

struct OnScreen
{
    explicit OnScreen (juce::Component& c) : component (c)
    {
        component.addToDesktop (0);
        component.setVisible (true);
    }
    ~OnScreen() { component.removeFromDesktop(); }
    juce::Component& component;
};
} // namespace face::test
