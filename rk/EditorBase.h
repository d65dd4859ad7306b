#pragma once

#include "rk/ArtBundle.h"
#include "rk/ArtSource.h"
#include "rk/ArtStoreCache.h"
#include "rk/LookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace rk
{
/**
    The framework's base for a plug-in editor window.

    A derived editor is designed on a fixed canvas of designWidth x designHeight design pixels; this
    class letter-boxes that canvas into the window (never distorting it) and offers the scale and the
    design-to-screen conversions for laying controls out from the art manifest. It holds the editor's
    share of the compiled-in art (the process-wide ArtStoreCache and the editor's own ArtBundle),
    installs the editor's rk::LookAndFeel, paints the backdrop, panel and lettering art or a plain
    header, shows the logo badge and the about panel, picks the first window size from the displays and,
    inside an AAX host, tells the host which parameter a control stands for.

    A derived editor constructs this base, creates and adds its own controls, then calls
    applyDefaultSize() last: the size it sets runs resized(), which calls layoutContent().

    Message thread only.
*/
class EditorBase : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    /** The clickable maker's logo, drawn from the "logo" art in a corner of the editor. Its visibility
        and bounds belong to the editor. Message thread. */
    class LogoBadge : public juce::Button
    {
    public:
        /** A badge with the given button name and no art. */
        explicit LogoBadge (const juce::String& buttonName);

        /** Draws the "logo" picture: 8 % smaller while pressed, under a faint disc while hovered, with
            a ring while the badge itself has the keyboard focus. Nothing without the art. */
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

        /** The editor's art bundle (not owned); null until the editor sets it. */
        ArtBundle* art = nullptr;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LogoBadge)
    };

    class AboutPanel;

    /** An editor drawing from the given resource set on a canvasWidth x canvasHeight canvas. Sets no
        size and starts no timer. */
    EditorBase (juce::AudioProcessor& processorToEdit, const ArtSource& source, int canvasWidth, int canvasHeight);

    /** An editor without art, drawn entirely by the fallbacks. */
    EditorBase (juce::AudioProcessor& processorToEdit, int canvasWidth, int canvasHeight);

    /** Detaches the look-and-feel first, then drops this editor's hold on the shared art cache; the
        last editor to go frees the cache, its stores and every decoded picture. */
    ~EditorBase() override;

    /** The letter-boxed design area in the editor's coordinates: the largest rectangle of the design's
        aspect ratio that fits, centred (the whole editor when the design size is not positive). */
    juce::Rectangle<int> designArea() const;

    /** Screen pixels per design pixel: the design area's width over the design width (1 when the
        design width is not positive). */
    float editorScale() const;

    /** The manifest's layout rectangle of that name (or the fallback, in design pixels) mapped into the
        design area, each value rounded to whole screen pixels. */
    juce::Rectangle<int> layoutRect (const juce::String& name, juce::Rectangle<float> fallback) const;

    /** Where the derived editor's controls go: the manifest's "content" rectangle when there is panel
        art or such an entry, otherwise the area under the plain header. */
    juce::Rectangle<int> contentArea() const;

    /** Where the logo badge goes: the manifest's "logo" rectangle under panel art, otherwise a
        24-design-pixel square in the design area's top right corner. */
    juce::Rectangle<int> logoArea() const;

    /** Tiles the "backdrop" art over the whole editor and, when the window's diagonal exceeds the
        design area's by more than 2 %, darkens the letter-box margins toward the corners. Nothing
        without a backdrop picture for the context's display scale. */
    void drawBackdrop (juce::Graphics& g);

    /** Makes the window resizable (by the host and through a corner), limits it to the design size
        up to 6000 x 6000 and gives it its first size from the displays. Call last in a derived
        editor's constructor, once its controls exist. */
    void applyDefaultSize();

    /** The first-size scale for a design of width x height design pixels, from the usable areas of the
        primary display and the display under the mouse pointer. */
    static float defaultScaleFor (int width, int height);

    /** The arithmetic of defaultScaleFor() over the given usable display areas (those without a
        positive width and height are skipped): at most 70 % of the smallest usable height and 90 % of
        the smallest usable width, clamped to [1, 1.5]; 1.5 when no area qualifies, 1 for a design size
        that is not positive. */
    static float scaleForUsableAreas (int width, int height, const juce::Array<juce::Rectangle<int>>& usableAreas);

    /** Opens the about panel over the whole editor (created on first use, then kept) and gives it the
        keyboard focus. */
    void showAbout();

    /** Frees every decoded picture of this editor's art store (the compiled-in bytes stay and are
        decoded again when next drawn), then calls artImagesPurged() and repaints if showing. */
    void purgeArtImages();

    /** Fills the editor with ink, then draws the backdrop, panel and lettering art, or without panel
        art the plain header with the product name, version and rule. A derived editor may call it
        for its no-art case. */
    void paint (juce::Graphics& g) override;

    /** Follows the new size: the art's scale, the about panel's bounds, the logo badge, and last
        layoutContent() with the content area. */
    void resized() override;

    /** Inside an AAX host: the parameter index stored (as "rkControlParameterIndex") on the component
        or its nearest ancestor below the editor; -1 when there is none and in every other host. */
    int getControlParameterIndex (juce::Component& component) override;

    /** Hook for the derived editor's layout, called at the end of every resized(). Does nothing here. */
    virtual void layoutContent (juce::Rectangle<int> content);

    /** Hook called after purgeArtImages() has freed the decoded pictures. Does nothing here. */
    virtual void artImagesPurged();

    /** Only stops the timer; nothing in the framework starts it. */
    void timerCallback() override;

protected:
    /** The about panel: null until first opened, then kept (hidden or shown) until destruction. */
    std::unique_ptr<AboutPanel> aboutPanel;

    /** This editor's hold on the process-wide art cache, which lives as long as one editor holds it. */
    std::shared_ptr<ArtStoreCache> artCache;

    /** The editor's art handle; its scale follows editorScale() from every resize on. */
    ArtBundle art;

    /** The maker's logo; hidden when the store has no "logo" image. */
    LogoBadge logoBadge;

    /** The look-and-feel of the editor and of every child that sets none of its own; draws from art. */
    LookAndFeel lookAndFeel;

    /** The design canvas in design pixels. */
    int designWidth = 0, designHeight = 0;

private:
    void paintPlainHeader (juce::Graphics& g, juce::Rectangle<int> design, float scale);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorBase)
};
} // namespace rk
