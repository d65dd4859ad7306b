#pragma once

#include "StubProcessor.h"

// Fixtures shared by the control tests: a small processor with a parameter tree, art sets built
// from generated PNG strips, snapshots at a display scale and synthetic mouse events.

#include "rk/ArtBundle.h"
#include "rk/ArtStore.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rk::controltest
{

/** A processor with the parameters the controls bind to: "drive" (0..100 in 0.1 steps, "%"),
    "page" (Rare, Medium, Well) and "mode" (two choices), in that index order.
*/
class TestProcessor : public rk::test::StubProcessor
{
public:
    TestProcessor() : parameters (*this, nullptr, "STATE", createLayout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID{ "drive", 1 }, "Drive", juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f), 0.0f,
            juce::AudioParameterFloatAttributes().withLabel ("%")));
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{ "page", 1 }, "Page",
                                                                  juce::StringArray{ "Rare", "Medium", "Well" }, 0));
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{ "mode", 1 }, "Mode",
                                                                  juce::StringArray{ "Soft", "Hard" }, 0));
        return layout;
    }

    /** Sets a parameter as the host would, in its own units. */
    void setFromHost (const juce::String& id, float value)
    {
        auto* parameter = parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float valueOf (const juce::String& id) const { return parameters.getRawParameterValue (id)->load(); }

    juce::AudioProcessorValueTreeState parameters;
};

/** Records what reaches one parameter: values through the tree's listener, gestures through the
    parameter's own listener.
*/
class ParameterRecorder : private juce::AudioProcessorValueTreeState::Listener,
                          private juce::AudioProcessorParameter::Listener
{
public:
    ParameterRecorder (juce::AudioProcessorValueTreeState& treeToWatch, const juce::String& id)
        : tree (treeToWatch), parameterID (id), parameter (*treeToWatch.getParameter (id))
    {
        tree.addParameterListener (parameterID, this);
        parameter.addListener (this);
    }

    ~ParameterRecorder() override
    {
        parameter.removeListener (this);
        tree.removeParameterListener (parameterID, this);
    }

    std::vector<float> values;
    // One entry per gesture event: true for a start, false for an end.
    std::vector<bool> gestures;
    // Values that arrived while no gesture was open.
    int valuesOutsideGesture = 0;

private:
    void parameterChanged (const juce::String&, float newValue) override
    {
        values.push_back (newValue);
        if (!gestureOpen)
            ++valuesOutsideGesture;
    }

    void parameterValueChanged (int, float) override {}

    void parameterGestureChanged (int, bool starting) override
    {
        gestures.push_back (starting);
        gestureOpen = starting;
    }

    juce::AudioProcessorValueTreeState& tree;
    juce::String parameterID;
    juce::RangedAudioParameter& parameter;
    bool gestureOpen = false;
};

/** A horizontal strip of equal frames, each filled with one of `colours`. */
inline juce::Image makeStrip (const std::vector<juce::Colour>& colours, int frameWidth, int height)
{
    juce::Image image (juce::Image::ARGB, frameWidth * (int) colours.size(), height, true);
    juce::Graphics g (image);
    for (size_t i = 0; i < colours.size(); ++i)
    {
        g.setColour (colours[i]);
        g.fillRect ((int) i * frameWidth, 0, frameWidth, height);
    }
    return image;
}

/** An art set assembled in the test: PNG images and JSON documents, turned into a store and a
    bundle on first use. The bytes stay owned here, so the set must outlive its bundle's use.
*/
class TestArt
{
public:
    /** The shared defaults the framework's common.json gives. */
    static constexpr const char* commonJson = R"({ "frames": { "toggle": 2, "button": 2, "lamp": 3, "selector": 3 },)"
                                              R"(  "glyphs": { "order": "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ" },)"
                                              R"(  "knob": { "startDegrees": -150, "endDegrees": 150 } })";

    TestArt& withImage (const juce::String& name, const juce::Image& image)
    {
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (image, png);
        resources.emplace_back ((name + "_png").toStdString(),
                                std::string (static_cast<const char*> (png.getData()), png.getDataSize()));
        return *this;
    }

    TestArt& withDocument (const juce::String& stem, const juce::String& json)
    {
        resources.emplace_back ((stem + "_json").toStdString(), json.toStdString());
        return *this;
    }

    TestArt& withCommon() { return withDocument ("common", commonJson); }

    /** A resource with arbitrary bytes, e.g. a PNG name whose bytes do not decode. */
    TestArt& withRawResource (const juce::String& name, const std::string& bytes)
    {
        resources.emplace_back (name.toStdString(), bytes);
        return *this;
    }

    /** The bundle over the set, built on the first call; later additions are not seen. */
    rk::ArtBundle& bundle()
    {
        if (store == nullptr)
        {
            for (auto& resource : resources)
                names.push_back (resource.first.c_str());

            rk::ArtSource source;
            source.names = names.data();
            source.count = (int) names.size();
            source.getResource = &lookup;

            building = this;
            store = std::make_unique<rk::ArtStore> (source);
            building = nullptr;
            artBundle = std::make_unique<rk::ArtBundle> (*store);
        }
        return *artBundle;
    }

private:
    static const char* lookup (const char* name, int& sizeOut)
    {
        sizeOut = 0;
        if (building == nullptr)
            return nullptr;
        for (auto& resource : building->resources)
        {
            if (resource.first == name)
            {
                sizeOut = (int) resource.second.size();
                return resource.second.data();
            }
        }
        return nullptr;
    }

    static inline const TestArt* building = nullptr;

    std::vector<std::pair<std::string, std::string>> resources;
    std::vector<const char*> names;
    std::unique_ptr<rk::ArtStore> store;
    std::unique_ptr<rk::ArtBundle> artBundle;
};

/** The component and its children painted into an image at `scale` physical pixels per pixel. */
inline juce::Image snapshot (juce::Component& component, float scale)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

/** The colour at a point given in component pixels of a snapshot taken at `scale`. */
inline juce::Colour pixelAt (const juce::Image& image, float x, float y, float scale)
{
    return image.getPixelAt (juce::roundToInt (x * scale), juce::roundToInt (y * scale));
}

/** Whether a component takes clicks on itself (first) and on its children (second). */
inline std::pair<bool, bool> clicksTaken (const juce::Component& component)
{
    bool self = false, children = false;
    component.getInterceptsMouseClicks (self, children);
    return { self, children };
}

/** A press (or other event) at `position` on `component`, as the mouse would deliver it. */
inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                    juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1,
                             false);
}

} // namespace rk::controltest
