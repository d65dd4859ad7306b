#include "rk/Knob.h"

#include "rk/ArtBundle.h"
#include "rk/ControlProperties.h"
#include "rk/Fonts.h"

namespace rk
{

namespace
{
// The slider property that names the art image the look-and-feel draws the knob with.
const char* const knobArtProperty = "rkKnobArt";
const char* const defaultKnobArt = "knob";

constexpr int textBoxWidth = 72;
constexpr int textBoxHeight = 18;
constexpr int captionHeight = 18;
constexpr float captionFontHeight = 14.0f;

constexpr float radiansPerDegree = 0.017453292f;
constexpr float fullTurn = 6.2831855f;
} // namespace

Knob::Knob (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID, const juce::String& name)
    : attachment (tree, parameterID, slider)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    showPlainTextBox();
    slider.setTitle (name);
    slider.setDescription (name);
    addAndMakeVisible (slider);

    if (auto* parameter = tree.getParameter (parameterID))
        if (const int index = parameter->getParameterIndex(); index >= 0)
            getProperties().set (controlParameterIndexId(), index);

    label.setText (name, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (plainFont (captionFontHeight));
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);

    valueWindow.setTitle (name);
    valueWindow.setInterceptsMouseClicks (false, false);
    valueWindow.setVisible (false);
    addChildComponent (valueWindow);

    // The knob hears the pointer entering and leaving the slider and its text box, so that the
    // read-out stays up while the pointer moves between the knob's parts.
    slider.addMouseListener (this, true);
    slider.onValueChange = [this] { refreshValueText(); };
}

Knob::~Knob() { slider.removeMouseListener (this); }

void Knob::showPlainTextBox()
{
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, textBoxWidth, textBoxHeight);
}

bool Knob::hasArt() const
{
    if (art == nullptr)
        return false;

    const auto name = slider.getProperties().getWithDefault (knobArtProperty, defaultKnobArt).toString();
    return art->findImage (name) != nullptr;
}

void Knob::setArt (const ArtBundle* bundle, const juce::String& artName)
{
    art = bundle;
    slider.getProperties().set (knobArtProperty, artName);
    valueWindow.setArt (bundle);

    if (hasArt())
    {
        label.setVisible (art->panel == nullptr);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        hoverReadout = showValueOnHover;

        // The sweep in radians, clockwise from twelve o'clock; JUCE wants a start of 0 or more.
        auto sweep = slider.getRotaryParameters();
        float start = sweep.startAngleRadians;
        float end = juce::jmax (sweep.endAngleRadians, start);

        const auto startDegrees = art->manifest.lookup ("knob.startDegrees");
        const auto endDegrees = art->manifest.lookup ("knob.endDegrees");
        if (!startDegrees.isVoid() && !endDegrees.isVoid())
        {
            start = (float) startDegrees * radiansPerDegree;
            end = juce::jmax ((float) endDegrees * radiansPerDegree, start);
        }

        while (start < 0.0f)
        {
            start += fullTurn;
            end += fullTurn;
        }

        if (end > start)
            slider.setRotaryParameters (start, end, true);
    }
    else
    {
        label.setVisible (true);
        showPlainTextBox();
        hoverReadout = false;
        valueWindow.setVisible (false);
    }

    resized();
    repaint();
}

void Knob::setLabelVisible (bool shouldBeVisible)
{
    label.setVisible (shouldBeVisible);
    resized();
}

void Knob::setShowValueOnHover (bool shouldShow)
{
    showValueOnHover = shouldShow;

    if (shouldShow && hasArt())
    {
        hoverReadout = true;
    }
    else
    {
        hoverReadout = false;
        valueWindow.setVisible (false);
    }
}

void Knob::refreshValueText()
{
    if (!hoverReadout)
        return;

    valueWindow.setText (slider.getTextFromValue (slider.getValue()), {});
}

void Knob::mouseEnter (const juce::MouseEvent&)
{
    if (!hoverReadout)
        return;

    refreshValueText();
    valueWindow.setVisible (true);
}

void Knob::mouseExit (const juce::MouseEvent&)
{
    // Moving between the knob's own area, the slider and the caption keeps the read-out up.
    if (!isMouseOverOrDragging (true))
        valueWindow.setVisible (false);
}

void Knob::resized()
{
    auto area = getLocalBounds();

    if (label.isVisible())
        label.setBounds (area.removeFromTop (juce::jmin (captionHeight, area.getHeight())));
    slider.setBounds (area);

    // Centred across the slider, 62% of its width and 24% of its height, its centre 22% of the
    // slider's height below the slider's centre.
    const auto r = area.toFloat();
    const float w = r.getWidth();
    const float h = r.getHeight();
    valueWindow.setBounds (juce::roundToInt (r.getX() + (w - 0.62f * w) * 0.5f),
                           juce::roundToInt (r.getY() + (h - 0.24f * h) * 0.5f + 0.22f * h),
                           juce::roundToInt (0.62f * w), juce::roundToInt (0.24f * h));
}

} // namespace rk
