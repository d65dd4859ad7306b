#pragma once

#include "StubProcessor.h"

#include "rk/EditorBase.h"

#include "ArtTestSet.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace rk::test
{
/** A processor with two parameters, "drive" (index 0) and "blend" (index 1), and nothing else. */
class TwoParameterProcessor : public StubProcessor
{
public:
    TwoParameterProcessor()
        : StubProcessor (BusesProperties()
                             .withInput ("In", juce::AudioChannelSet::stereo())
                             .withOutput ("Out", juce::AudioChannelSet::stereo())),
          parameters (*this, nullptr, "STATE", layout())
    {
    }

    /** A processor created the way a plug-in format's wrapper creates one: the wrapper type is
        announced before construction (the processor takes it from there) and withdrawn after. */
    static std::unique_ptr<TwoParameterProcessor> createAs (juce::AudioProcessor::WrapperType type)
    {
        auto& current = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
        const auto previous = current;
        current = type;
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        auto processor = std::make_unique<TwoParameterProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        current = previous;
        return processor;
    }

    juce::AudioProcessorValueTreeState parameters;

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout result;
        result.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{ "drive", 1 }, "Drive",
                                                                 juce::NormalisableRange<float> (0.0f, 100.0f), 0.0f));
        result.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID{ "blend", 1 }, "Blend", juce::NormalisableRange<float> (0.0f, 100.0f), 100.0f));
        return result;
    }
};

/** An editor on the base alone, opening its protected members to the tests and counting the hooks. */
class ProbeEditor : public EditorBase
{
public:
    ProbeEditor (juce::AudioProcessor& processorToEdit, const ArtSource& source, int width = 560, int height = 560)
        : EditorBase (processorToEdit, source, width, height)
    {
    }

    ProbeEditor (juce::AudioProcessor& processorToEdit, int width, int height)
        : EditorBase (processorToEdit, width, height)
    {
    }

    void layoutContent (juce::Rectangle<int> content) override
    {
        ++layouts;
        lastContent = content;
    }

    void artImagesPurged() override { ++purges; }

    using EditorBase::aboutPanel;
    using EditorBase::art;
    using EditorBase::artCache;
    using EditorBase::logoBadge;
    using EditorBase::lookAndFeel;

    int layouts = 0, purges = 0;
    juce::Rectangle<int> lastContent;
};

/** The editor's picture as paint() alone draws it (children left out), at one pixel per pixel. */
inline juce::Image paintedBy (EditorBase& editor)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, editor.getWidth()), juce::jmax (1, editor.getHeight()), true);
    juce::Graphics g (image);
    editor.paint (g);
    return image;
}

/** Whether a real display is there to ask (the tests run under Xvfb with a 1920 x 1080 screen). */
inline bool hasDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }
} // namespace rk::test
