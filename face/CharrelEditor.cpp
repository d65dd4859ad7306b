/*
 * Builds the plug-in window, places its controls and answers the lookups that animation and
 * painting share. hasFace() decides between two modes, and the constructor, paint() and
 * layoutContent() each branch on it. With the face, three word buttons write the "page" parameter
 * and a 60 Hz timer calls tick(), which moves `face` on. Without it, the page selector and the
 * heat light are shown and that timer is not started. Lookups by name go through `layerLookups`,
 * so asking again for a kept name skips the search in the art.
 */
#include "face/CharrelEditor.h"

#include "engine/CharrelProcessor.h"
#include "face/DissolveNoise.h"
#include "face/FaceResources.h"
#include "face/PageWords.h"
#include "rk/Colours.h"
#include "rk/ControlProperties.h"

namespace
{
constexpr int designSide = 560;
constexpr int wordRadioGroup = 3342;
constexpr int animationRateHz = 60;
// Screen pixels around each knob on the face, so its hover and drag area reaches past the art.
constexpr int knobGrowthPixels = 6;
constexpr int dissolveImageSide = 140;

struct WordText
{
    const char* word;
    const char* description;
    const char* layoutName;
};

// The index is the page number: clicking entry i sends i as the "page" value, so the order must
// match that parameter's choices.
constexpr WordText words[] = {
    { "Rare", "Rare: the soft, compressive circuit. It warms up as you play and cools off after.", "rareHit" },
    { "Medium", "Medium: the valve. It has a turn partway up the knob, and a hard hit makes it gulp.", "mediumHit" },
    { "Well", "Well: the wall. It hits it early, and past it only gets dirtier.", "wellHit" },
};

juce::RangedAudioParameter& pageParameter (CharrelProcessor& processor)
{
    return *processor.parameters.getParameter ("page");
}

/** The host index of "page", or -1 when the tree has no such parameter or it has no index. */
int pageParameterIndex (CharrelProcessor& processor)
{
    if (auto* page = processor.parameters.getParameter ("page"))
        return page->getParameterIndex();
    return -1;
}
} // namespace

CharrelEditor::CharrelEditor (CharrelProcessor& processorToEdit)
    : CharrelEditor (processorToEdit, FaceResources::artSource())
{
}

CharrelEditor::CharrelEditor (CharrelProcessor& processorToEdit, const rk::ArtSource& source)
    : rk::EditorBase (processorToEdit, source, designSide, designSide), processor (processorToEdit),
      driveKnob (processorToEdit.parameters, "drive", "Drive"),
      blendKnob (processorToEdit.parameters, "blend", "Blend"), pageSelector ("Page", rk::Selector::steppingMode),
      pageAttachment (pageParameter (processorToEdit),
                      [this] (float value)
                      {
                          // The toggles are set without notification, since a click message would
                          // run onClick and write the value back to the parameter.
                          const int page = juce::roundToInt (value);
                          for (int k = 0; k < (int) wordButtons.size(); ++k)
                              wordButtons[(size_t) k].setToggleState (k == page, juce::dontSendNotification);
                      }),
      heatLight (processorToEdit)
{
    auto& tree = processor.parameters;

    // The items must be there before the attachment below is made, because it selects the current
    // choice at once. IDs start at 1 because a combo box uses 0 for no selection.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter ("page")))
        pageSelector.addItemList (choice->choices, 1);

    pageSelectorAttachment =
        std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (tree, "page", pageSelector);

    const int pageIndex = pageParameterIndex (processor);
    if (pageIndex >= 0)
        pageSelector.getProperties().set (rk::controlParameterIndexId(), pageIndex);

    driveKnob.slider.setHelpText ("How hard the stage is pushed. The character changes across the sweep, not just "
                                  "the amount - and the output level does not. Double-click to reset.");
    driveKnob.setArt (&art, "knob");
    pageSelector.setHelpText ("Which circuit is in the path. Rare is soft and compressive, Medium has a turn partway "
                              "up, Well hits a wall early. Click to advance.");
    pageSelector.setArt (&art, "selector");
    heatLight.bundle = &art;
    heatLight.repaint();
    heatLight.setTitle ("Heat");
    heatLight.setDescription ("How much the stage is currently adding.");
    blendKnob.slider.setHelpText ("How much of the driven signal you keep. The dry side is delayed to match, so "
                                  "there is no phase cancellation. Double-click to reset.");
    blendKnob.setArt (&art, "blend");

    addAndMakeVisible (driveKnob);
    addAndMakeVisible (blendKnob);

    // The selector and the light are set up in both modes but made visible only here. Returning
    // early leaves the word buttons, the animation state and the timer as they are.
    if (!hasFace())
    {
        addAndMakeVisible (pageSelector);
        addAndMakeVisible (heatLight);
        applyDefaultSize();
        return;
    }

    driveKnob.setShowValueOnHover (false);

    for (int i = 0; i < (int) wordButtons.size(); ++i)
    {
        auto& button = wordButtons[(size_t) i];
        button.setName (words[i].word);
        button.setTitle (words[i].word);
        button.setDescription (words[i].description);
        button.setRadioGroupId (wordRadioGroup, juce::sendNotification);
        if (pageIndex >= 0)
            button.getProperties().set (rk::controlParameterIndexId(), pageIndex);
        button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        // The click sets the parameter as one complete gesture; the toggles follow when the
        // pageAttachment callback reports the new value.
        button.onClick = [this, i] { pageAttachment.setValueAsCompleteGesture ((float) i); };
        addAndMakeVisible (button);
    }

    // The attachment otherwise calls back only when the parameter changes, so without this no word
    // would be toggled on opening.
    pageAttachment.sendInitialUpdate();

    face.shownPage = face.dissolveFromPage = currentPage();
    face.lastDrive = currentDrive();
    // A raw "drive" of 50 gives currentDrive() 0.5 and so a starting mouth position of 0.4.
    face.mouthPos = face.paintedMouthPos = 0.8f * currentDrive();

    // The counts must come first, because lookUp() takes from `face` how many spots and drips to
    // ask for.
    countArt();
    animationLayout = AnimationLayout::lookUp ([this] (const juce::String& name) { return designRect (name); }, face);

    face.dissolveNoise = juce::Image (juce::Image::SingleChannel, dissolveImageSide, dissolveImageSide, true);
    face.dissolveMask = juce::Image (juce::Image::SingleChannel, dissolveImageSide, dissolveImageSide, true);
    buildDissolveNoise (face.dissolveNoise, face.random);

    pointerSource = []() -> std::optional<juce::Point<float>>
    { return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition(); };

    // Whatever the audio did before the editor opened is not shown: the face starts as stopped,
    // and the peaks held since the last editor closed are dropped.
    face.lastBlockCounter = processor.blockCounter.load (std::memory_order_relaxed);
    face.audioStopped = true;
    processor.outputPeak.take();
    processor.gridPeak.take();

    animator.callback = [this] { tick(); };
    animator.startTimerHz (animationRateHz);

    applyDefaultSize();
}

// The callback holds `this`, and `layerLookups` is declared after `animator` and so destroyed
// before it. The timer is therefore stopped while all members still exist.
CharrelEditor::~CharrelEditor() { animator.stopTimer(); }

bool CharrelEditor::hasFace() const
{
    return pageDrawing (0) != nullptr && pageDrawing (1) != nullptr && pageDrawing (2) != nullptr;
}

void CharrelEditor::countArt()
{
    const auto countNames = [] (const juce::String& stem, auto&& found)
    {
        // Counting stops at the first gap: with numbers 0, 1 and 3 in the art the result is 2.
        // Numbering must start at 0 and have no holes for everything to be found.
        int count = 0;
        while (found (stem + juce::String (count)))
            ++count;
        return count;
    };
    const auto isLayer = [this] (const juce::String& name) { return findLayer (name) != nullptr; };
    const auto isPoint = [this] (const juce::String& name) { return art.manifest.hasRect (name); };

    face.mouthFrameCount = countNames ("mouthRare", isLayer);

    for (int page = 0; page < 3; ++page)
    {
        const juce::String word (pageWord (page));
        face.crackleSpotCount[(size_t) page] = countNames ("crackleSpot" + word, isPoint);
        face.emberSpotCount[(size_t) page] = countNames ("emberSpot" + word, isPoint);
        face.dripCount[(size_t) page] = countNames ("drip" + word, isLayer);
    }
}

void CharrelEditor::paint (juce::Graphics& g)
{
    if (!hasFace())
    {
        rk::EditorBase::paint (g);
        return;
    }

    // Raised before drawing, so that during a paint it is already the number of that paint.
    ++paintsSoFar;
    paintInk (g);
    paintFace (g);
}

void CharrelEditor::layoutContent (juce::Rectangle<int>)
{
    if (hasFace())
        layoutFace();
    else
        layoutFallback();
}

void CharrelEditor::layoutFace()
{
    // The growth is added to the finished bounds, so it stays 6 pixels a side at any window size:
    // a knob 72 pixels wide gets bounds 84 wide.
    driveKnob.setBounds (layoutRect ("knob", { 234.0f, 89.3f, 71.5f, 71.5f }).expanded (knobGrowthPixels));
    blendKnob.setBounds (layoutRect ("blend", { 329.1f, 254.6f, 35.7f, 35.7f }).expanded (knobGrowthPixels));
    for (int i = 0; i < (int) wordButtons.size(); ++i)
        wordButtons[(size_t) i].setBounds (layoutRect (words[i].layoutName, {}));
}

void CharrelEditor::layoutFallback()
{
    driveKnob.setBounds (layoutRect ("knob", { 130.0f, 56.0f, 260.0f, 260.0f }));
    blendKnob.setBounds (layoutRect ("blend", { 400.0f, 232.0f, 96.0f, 96.0f }));
    heatLight.setBounds (layoutRect ("light", { 256.0f, 352.0f, 48.0f, 48.0f }));
    pageSelector.setBounds (layoutRect ("selector", { 60.0f, 424.0f, 440.0f, 50.0f }));
}

juce::Rectangle<float> CharrelEditor::toScreen (juce::Rectangle<float> design) const
{
    // With the design area at (10, 0) and a scale of 1.5, the design rectangle (100, 40, 20, 20)
    // becomes (160, 60, 30, 30).
    const auto origin = designArea().getPosition().toFloat();
    const float s = editorScale();
    return { origin.x + design.getX() * s, origin.y + design.getY() * s, design.getWidth() * s,
             design.getHeight() * s };
}

juce::Rectangle<int> CharrelEditor::contentSquare() const
{
    // Rounds outwards: at a scale of 1.333 the side is 746.48 pixels and the square takes 747, so
    // its last row and column are only partly covered.
    return toScreen ({ 0.0f, 0.0f, (float) designSide, (float) designSide }).getSmallestIntegerContainer();
}

int CharrelEditor::currentPage() const
{
    const auto* raw = processor.parameters.getRawParameterValue ("page");
    // A raw value of 1.6 gives page 2, and a missing parameter gives page 0, so the result can
    // index the three-page arrays directly.
    return raw == nullptr ? 0 : juce::jlimit (0, 2, juce::roundToInt (raw->load()));
}

float CharrelEditor::currentDrive() const
{
    // Only a negative value means the live parameter is to be read, so a kept Drive of 0 is
    // returned here too.
    if (repaintedDrive >= 0.0f)
        return repaintedDrive;
    const auto* raw = processor.parameters.getRawParameterValue ("drive");
    return raw == nullptr ? 0.0f : juce::jlimit (0.0f, 1.0f, raw->load() * 0.01f);
}

LayerLookups::Found* CharrelEditor::rectEntry (const juce::String& name) const
{
    auto* kept = layerLookups.entryFor (name);
    // `rectKnown` is kept apart from `hasRect` so that a name the art lacks is also asked for only
    // once. The entry is not refreshed afterwards, which relies on the manifest staying the same.
    if (kept != nullptr && !kept->rectKnown)
    {
        kept->rect = art.manifest.rect (name, {});
        kept->hasRect = art.manifest.hasRect (name);
        kept->rectKnown = true;
    }
    return kept;
}

juce::Rectangle<float> CharrelEditor::designRect (const juce::String& name) const
{
    if (const auto* kept = rectEntry (name))
        return kept->rect;
    // Reached for names `layerLookups` does not keep; these are asked of the manifest on each
    // call.
    return art.manifest.rect (name, {});
}

bool CharrelEditor::hasDesignRect (const juce::String& name) const
{
    if (const auto* kept = rectEntry (name))
        return kept->hasRect;
    return art.manifest.hasRect (name);
}

rk::ArtImage* CharrelEditor::findLayer (const juce::String& name) const
{
    const auto lookUp = [this, &name]
    {
        auto* image = art.findImage (name);
        // An image without a resolution counts as missing, so callers need only test for null.
        return image != nullptr && image->maxScale > 0 ? image : nullptr;
    };
    auto* kept = layerLookups.entryFor (name);
    if (kept == nullptr)
        return lookUp();
    // A null result is kept as well, so a layer the art lacks is not searched for on every paint.
    if (!kept->layerKnown)
    {
        kept->layer = lookUp();
        kept->layerKnown = true;
    }
    return kept->layer;
}

rk::ArtImage* CharrelEditor::findPageLayer (const juce::String& stem, int page) const
{
    return findLayer (stem + pageWord (page));
}

// This counter is not the time of day, so only differences between its values are meaningful. A
// derived editor can override it to supply another clock.
double CharrelEditor::nowMs() const { return juce::Time::getMillisecondCounterHiRes(); }
