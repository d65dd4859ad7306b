/*
 * Fits a fixed design canvas into a window of changing size and draws the art or plain header
 * behind a derived editor's controls. designArea() is the root of the geometry: editorScale(),
 * layoutRect(), contentArea() and logoArea() derive from it on each call, so painting and layout
 * agree without cached bounds. A size change enters through resized(), which refreshes the art's
 * scale and the badge before handing the content area to layoutContent(). The pictures come from a
 * store shared through the cache with other editors of the same resource set.
 */
#include "rk/EditorBase.h"

#include "rk/AboutPanel.h"
#include "rk/Colours.h"
#include "rk/ControlProperties.h"
#include "rk/Fonts.h"
#include "rk/FrameworkSettings.h"

#include <cmath>

namespace rk
{
namespace
{
// The plain header and the fallback logo square, in design pixels.
constexpr int headerHeight = 30;
constexpr int headerMargin = 12;
constexpr int logoSide = 24;
constexpr int logoTop = 3;
constexpr int versionGapToLogo = 6;

constexpr int largestWindowSide = 6000;

// Its `names` is null, so editors without art use one cache key and thereby share a single empty
// store.
const ArtSource noArt{};
} // namespace

// Members initialise in declaration order: the cache hold comes first because `art` is built from
// a store that the cache owns. Destruction runs the other way, so the cache outlives the bundle,
// badge and look-and-feel that point into it.
EditorBase::EditorBase (juce::AudioProcessor& processorToEdit, const ArtSource& source, int canvasWidth,
                        int canvasHeight)
    : juce::AudioProcessorEditor (processorToEdit), artCache (ArtStoreCache::shared()), art (artCache->get (source)),
      logoBadge (makerName), designWidth (canvasWidth), designHeight (canvasHeight)
{
    lookAndFeel.art = &art;
    setLookAndFeel (&lookAndFeel);

    logoBadge.art = &art;
    logoBadge.setTitle (makerName);
    logoBadge.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    logoBadge.onClick = [this] { showAbout(); };
    // Added hidden: resized() shows the badge once it has found a "logo" image.
    addChildComponent (logoBadge);

    // Opaque means nothing behind the editor is painted first, so paint() must cover every pixel;
    // its opening ink fill does that.
    setOpaque (true);
}

EditorBase::EditorBase (juce::AudioProcessor& processorToEdit, int canvasWidth, int canvasHeight)
    : EditorBase (processorToEdit, noArt, canvasWidth, canvasHeight)
{
}

// Defined where AboutPanel is a complete type, which the unique_ptr needs to delete the panel.
EditorBase::~EditorBase()
{
    // Before any member goes, so that no child draws through a look-and-feel being destroyed.
    setLookAndFeel (nullptr);
}

juce::Rectangle<int> EditorBase::designArea() const
{
    const auto bounds = getLocalBounds();

    if (designWidth <= 0 || designHeight <= 0)
        return bounds;

    // The tighter axis decides. An 800 x 600 design in a 1000 x 600 window gives min(1.25, 1.0) =
    // 1, so the area is 800 x 600 at x = 500 - 400 = 100, y = 0.
    const float fit =
        juce::jmin ((float) bounds.getWidth() / (float) designWidth, (float) bounds.getHeight() / (float) designHeight);
    const int width = juce::roundToInt (fit * (float) designWidth);
    const int height = juce::roundToInt (fit * (float) designHeight);

    return { bounds.getX() + bounds.getWidth() / 2 - width / 2, bounds.getY() + bounds.getHeight() / 2 - height / 2,
             width, height };
}

float EditorBase::editorScale() const
{
    if (designWidth <= 0)
        return 1.0f;

    // Taken from the rounded width, so it can differ slightly from the exact fit: 800 x 600 in
    // 1001 x 700 fits at 1.16667, the area is 933 wide and the scale is 1.16625.
    return (float) designArea().getWidth() / (float) designWidth;
}

juce::Rectangle<int> EditorBase::layoutRect (const juce::String& name, juce::Rectangle<float> fallback) const
{
    const auto design = designArea();
    const float scale = editorScale();
    const auto r = art.manifest.rect (name, fallback);

    // Position and size round separately, so rectangles that touch in the design may end up a
    // pixel apart. At scale 1.2, x 12 with width 12 ends at 14 + 14 = 28, while a neighbour at x
    // 24 starts at 29.
    return { design.getX() + juce::roundToInt (r.getX() * scale), design.getY() + juce::roundToInt (r.getY() * scale),
             juce::roundToInt (r.getWidth() * scale), juce::roundToInt (r.getHeight() * scale) };
}

juce::Rectangle<int> EditorBase::contentArea() const
{
    // With a panel but no "content" entry the fallback applies: for an 800 x 600 design it is (12,
    // 30, 776, 558).
    if (art.panel != nullptr || art.manifest.hasRect ("content"))
        return layoutRect ("content",
                           { (float) headerMargin, (float) headerHeight, (float) (designWidth - 2 * headerMargin),
                             (float) (designHeight - headerHeight - headerMargin) });

    // Here a margin also separates the header from the content: 800 x 600 at scale 1 gives (12,
    // 42, 776, 546). The clamps keep tiny windows from producing negative sizes.
    const auto design = designArea();
    const float scale = editorScale();
    const int strip = juce::roundToInt ((float) headerHeight * scale);
    const int margin = juce::roundToInt ((float) headerMargin * scale);
    const int underHeader = juce::jmax (0, design.getHeight() - strip);

    return { design.getX() + margin, design.getY() + strip + margin, juce::jmax (0, design.getWidth() - 2 * margin),
             juce::jmax (0, underHeader - 2 * margin) };
}

juce::Rectangle<int> EditorBase::logoArea() const
{
    // Without a panel the manifest's rectangle is ignored, and the badge sits in the plain header:
    // an 800-wide design at scale 1 puts it at x = 764, y = 3, side 24.
    if (art.panel != nullptr && art.manifest.hasRect ("logo"))
        return layoutRect ("logo", {});

    const auto design = designArea();
    const float scale = editorScale();
    const int side = juce::roundToInt ((float) logoSide * scale);

    return { design.getX() + juce::roundToInt (scale * (float) (designWidth - headerMargin - logoSide)),
             design.getY() + juce::roundToInt ((float) logoTop * scale), side, side };
}

void EditorBase::drawBackdrop (juce::Graphics& g)
{
    auto* backdrop = art.findImage ("backdrop");

    if (backdrop == nullptr)
        return;

    const auto& tile = backdrop->imageForScale (art.displayScale (g));

    if (!tile.isValid())
        return;

    g.setTiledImageFill (tile, 0, 0, 1.0f);
    g.fillAll();

    // Half diagonals of the design area and of the window: the margins only darken when the window
    // reaches noticeably beyond the design area.
    const auto design = designArea().toFloat();
    const auto window = getLocalBounds().toFloat();
    const float designRadius = 0.5f * std::hypot (design.getWidth(), design.getHeight());
    const float windowRadius = 0.5f * std::hypot (window.getWidth(), window.getHeight());

    // Also returns for an empty window, where both radii are 0, so the division below never has a
    // zero divisor.
    if (designRadius * 1.02f >= windowRadius)
        return;

    const auto centre = window.getCentre();
    juce::ColourGradient vignette (juce::Colours::transparentBlack, centre,
                                   juce::Colours::black.withAlpha ((juce::uint8) 0x4d),
                                   centre.translated (windowRadius, 0.0f), true);
    // Transparent up to this stop, then darkening to about 30 % black at the window's corners. An
    // 800 x 600 design in a 1000 x 600 window has radii 500 and 583, so the stop is at 0.857. The
    // limits keep it strictly between the gradient's two end colours.
    vignette.addColour (juce::jlimit (0.001, 0.999, (double) (designRadius / windowRadius)),
                        juce::Colours::transparentBlack);
    g.setGradientFill (vignette);
    g.fillAll();
}

void EditorBase::paint (juce::Graphics& g)
{
    g.fillAll (colours::ink);

    const auto design = designArea();

    if (art.panel == nullptr)
    {
        paintPlainHeader (g, design, editorScale());
        return;
    }

    const float displayScale = art.displayScale (g);
    drawBackdrop (g);

    if (design.isEmpty())
        return;

    // Stretched over the whole design area so that the picture lines up with the rectangles
    // layoutRect() returns; the lettering goes on top with the same mapping.
    art.panel->draw (g, design.toFloat(), displayScale, juce::RectanglePlacement::stretchToFit);

    if (art.lettering != nullptr)
        art.lettering->draw (g, design.toFloat(), displayScale, juce::RectanglePlacement::stretchToFit);
}

void EditorBase::paintPlainHeader (juce::Graphics& g, juce::Rectangle<int> design, float scale)
{
    const int height = juce::jmin (design.getHeight(), juce::roundToInt ((float) headerHeight * scale));
    const int margin = juce::roundToInt ((float) headerMargin * scale);
    juce::Rectangle<int> box{ design.getX() + margin, design.getY(), juce::jmax (0, design.getWidth() - 2 * margin),
                              juce::jmax (0, height) };

    g.setColour (colours::cream);
    g.setFont (boldFont (16.0f * scale));
    g.drawText (productName, box, juce::Justification::centredLeft, true);

    // The version stays clear of a visible badge: the box ends a small gap before it, its left edge
    // following when the box would otherwise turn inside out.
    if (logoBadge.isVisible())
    {
        // With the badge at x = 764 and scale 1 the limit is 758, so the version text and the rule
        // below both end there.
        const int limit = logoBadge.getX() - juce::roundToInt ((float) versionGapToLogo * scale);
        box.setLeft (juce::jmin (box.getX(), limit));
        box.setRight (limit);
    }

    g.setColour (colours::muted);
    g.setFont (plainFont (12.0f * scale));
    g.drawText (juce::String ("v") + versionText, box, juce::Justification::centredRight, true);

    g.setColour (colours::rule);
    g.fillRect (box.getX(), design.getY() + box.getHeight(), box.getWidth(), 1);
}

void EditorBase::resized()
{
    // Set before layoutContent() runs, so that code laying out or drawing from the bundle sees the
    // new scale.
    art.scale = editorScale();

    if (aboutPanel != nullptr)
        aboutPanel->setBounds (getLocalBounds());

    if (art.findImage ("logo") != nullptr)
    {
        logoBadge.setVisible (true);
        logoBadge.setBounds (logoArea());
    }
    else
    {
        logoBadge.setVisible (false);
    }

    layoutContent (contentArea());
}

int EditorBase::getControlParameterIndex (juce::Component& component)
{
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_AAX)
        return -1;

    // A press on any inner part of a control (a knob's label, say) maps to the control's parameter.
    for (auto* c = &component; c != nullptr && c != this; c = c->getParentComponent())
        if (const auto* index = c->getProperties().getVarPointer (controlParameterIndexId()))
            return static_cast<int> (*index);

    return -1;
}

void EditorBase::applyDefaultSize()
{
    setResizable (true, true);
    setResizeLimits (designWidth, designHeight, largestWindowSide, largestWindowSide);
    // The corner sits over a face that repaints under it every frame: its lines are kept as an
    // image rather than stroked anew each time. (Setting the limits made the corner anew.)
    if (resizableCorner != nullptr)
        resizableCorner->setBufferedToImage (true);

    // Sizing comes last because it triggers resized() and so the derived editor's layoutContent().
    const float scale = defaultScaleFor (designWidth, designHeight);
    setSize (juce::roundToInt ((float) designWidth * scale), juce::roundToInt ((float) designHeight * scale));
}

float EditorBase::defaultScaleFor (int width, int height)
{
    if (width <= 0 || height <= 0)
        return 1.0f;

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    juce::Array<juce::Rectangle<int>> usableAreas;

    // The pointer position is in logical coordinates, as are the displays' usable areas.
    for (const auto* display :
         { displays.getPrimaryDisplay(), displays.getDisplayForPoint (juce::Desktop::getMousePosition()) })
        if (display != nullptr)
            usableAreas.add (display->userArea);

    return scaleForUsableAreas (width, height, usableAreas);
}

float EditorBase::scaleForUsableAreas (int width, int height, const juce::Array<juce::Rectangle<int>>& usableAreas)
{
    constexpr float heightShare = 0.7f, widthShare = 0.9f, smallest = 1.0f, largest = 1.5f;

    if (width <= 0 || height <= 0)
        return 1.0f;

    int usableWidth = 0, usableHeight = 0;
    bool found = false;

    for (const auto& area : usableAreas)
    {
        if (area.getWidth() <= 0 || area.getHeight() <= 0)
            continue;

        // Width and height are minimised independently, so they may come from different displays:
        // 1920 x 1040 and 1280 x 1400 give 1280 x 1040. `found` keeps the initial zeros out of the
        // minimum.
        usableWidth = found ? juce::jmin (usableWidth, area.getWidth()) : area.getWidth();
        usableHeight = found ? juce::jmin (usableHeight, area.getHeight()) : area.getHeight();
        found = true;
    }

    if (!found)
        return largest;

    // For an 800 x 600 design and 1280 x 1040 usable, min(0.7 * 1040 / 600, 0.9 * 1280 / 800) =
    // min(1.213, 1.44) = 1.213. With 1280 x 720 the result 0.84 is raised to 1, so the shares can
    // then be exceeded.
    const float scale = juce::jmin (heightShare * (float) usableHeight / (float) height,
                                    widthShare * (float) usableWidth / (float) width);
    return juce::jlimit (smallest, largest, scale);
}

void EditorBase::showAbout()
{
    if (aboutPanel == nullptr)
    {
        aboutPanel = std::make_unique<AboutPanel>();
        addChildComponent (*aboutPanel);
    }

    // Needed for a new panel, which has no bounds until the next resized() otherwise.
    aboutPanel->setBounds (getLocalBounds());
    aboutPanel->setVisible (true);
    aboutPanel->toFront (true);
}

void EditorBase::purgeArtImages()
{
    // Other open editors on the same store lose their decoded pictures too and decode them again
    // when they next draw.
    if (art.store != nullptr)
        art.store->purgeImages();

    artImagesPurged();

    if (isShowing())
        repaint();
}

void EditorBase::layoutContent (juce::Rectangle<int>) {}

void EditorBase::artImagesPurged() {}

// Timer requires an override; a timer started on an editor that keeps this one fires once and
// ends.
void EditorBase::timerCallback() { stopTimer(); }
} // namespace rk
