#pragma once

#include "face/AnimationLayout.h"
#include "face/FaceState.h"
#include "face/HeatLight.h"
#include "rk/EditorBase.h"
#include "rk/Knob.h"
#include "rk/Selector.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>

class CharrelProcessor;
struct FaceTickValues;

/** The two values the particle update of one tick works with. */
struct ParticleStep
{
    /** The tick's time step, in seconds. */
    float dt = 0.0f;
    /** A page dissolve is running: every particle dies in this update. */
    bool dissolving = false;
};

/**
    The plug-in's window: the animated face of the three pages with the Drive and Blend knobs on it
    and the three painted page words as hit areas, or, when the face art is missing, the knobs, the
    page selector and the heat lamp on the framework's backdrop.

    The face moves at 60 Hz from the values the processor publishes; the tick advances `face`, the
    painter draws it. Everything runs on the message thread.
*/
class CharrelEditor : public rk::EditorBase
{
public:
    /** The editor of `processor`, drawing from the compiled-in resource set. */
    explicit CharrelEditor (CharrelProcessor& processorToEdit);

    /** Stops the animation, then lets the members go in reverse order. */
    ~CharrelEditor() override;

    /** Face mode: the ink fill, then the face. Otherwise the framework's backdrop alone. */
    void paint (juce::Graphics& g) override;

    /** Places the controls from the manifest's layout (the content rectangle is not used). */
    void layoutContent (juce::Rectangle<int> content) override;

    /** True when the art holds "panel", "pageMedium" and "pageWell", each with a resolution. */
    bool hasFace() const;

    /** An invisible hit area over a word that the page drawing paints. */
    class WordButton : public juce::Button
    {
    public:
        WordButton() : juce::Button ({}) {}
        void paintButton (juce::Graphics&, bool, bool) override {}
    };

    /** The animation timer: calls its callback, when one is set, at every expiry. */
    class Animator : public juce::Timer
    {
    public:
        ~Animator() override { callback = nullptr; }
        void timerCallback() override
        {
            if (callback)
                callback();
        }
        std::function<void()> callback;
    };

protected:
    /** An editor drawing from another resource set (for a look at the art's failure paths). */
    CharrelEditor (CharrelProcessor& processorToEdit, const rk::ArtSource& source);

    //==============================================================================
    // Shared by the tick and the painter.

    /** A design rectangle in the editor's pixels, not rounded. */
    juce::Rectangle<float> toScreen (juce::Rectangle<float> design) const;
    /** The design square mapped to the editor, widened to whole pixels. */
    juce::Rectangle<int> contentSquare() const;
    /** The raw "page" value rounded and clamped to 0..2. */
    int currentPage() const;
    /** The raw "drive" value as 0..1. */
    float currentDrive() const;
    /** The manifest's layout rectangle of that name; (0, 0, 0, 0) without an entry. */
    juce::Rectangle<float> designRect (const juce::String& name) const;
    /** The image of that name; null when it is missing or has no resolution. */
    rk::ArtImage* findLayer (const juce::String& name) const;
    /** The image of a stem followed by the page word of `page`. */
    rk::ArtImage* findPageLayer (const juce::String& stem, int page) const;

    /** The clock the tick reads, in ms: juce::Time::getMillisecondCounterHiRes. */
    virtual double nowMs() const;

    //==============================================================================
    // Animation.

    /** The 60 Hz step: advances `face` from the published values and repaints what changed. */
    void tick();

    /** Advances every live particle of one pool by one tick; true when one is still alive. */
    bool updateParticles (const ParticleStep& step, FaceParticle* pool, int slotCount, float gravity, float drag);

    /** The layout rectangles the tick reads, looked up once when the face is built. */
    AnimationLayout animationLayout;

    // Steps of the tick that need the editor, in the order it runs them.
    /** Aims the pupils at the pointer; they hold while the editor is not showing. */
    void followPointer (const FaceTickValues& tick);
    /** Moves the five pools on by one tick; true when any particle is still alive. */
    bool updatePools (const FaceTickValues& tick);
    /** Repaints the content square, the eyes alone, or nothing, by what changed. */
    void repaintChanges (const FaceTickValues& tick);
    /** The eyes of the shown page with 2 pixels around them, in whole editor pixels. */
    juce::Rectangle<int> eyeRepaintArea() const;

    //==============================================================================
    // Painting.

    /** Draws the whole face: the page drawing (or the dissolve), the layers and the particles. */
    void paintFace (juce::Graphics& g);

    /** Draws one layer at a design rectangle with an opacity (clamped to 1); nothing for a null
        image, an opacity of 0 or less or an empty rectangle. */
    void drawLayer (juce::Graphics& g, rk::ArtImage* image, juce::Rectangle<float> design, float opacity,
                    float displayScale);

    /** Draws the drawing of `page` over the content square at the context's opacity. */
    void paintBackground (juce::Graphics& g, int page, float displayScale);

    //==============================================================================
    std::function<std::optional<juce::Point<float>>()> pointerSource;
    CharrelProcessor& processor;
    rk::Knob driveKnob;
    rk::Knob blendKnob;
    rk::Selector pageSelector;
    std::array<WordButton, 3> wordButtons;
    juce::ParameterAttachment pageAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> pageSelectorAttachment;
    HeatLight heatLight;
    FaceState face;
    Animator animator;

private:
    void countArt();
    void layoutFace();
    void layoutFallback();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CharrelEditor)
};
