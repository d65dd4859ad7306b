/*
 * Drives the logo badge and the about panel without a window, calling their click and paint
 * functions directly and inspecting child components, bounds and pixels. Tests that need the two
 * to work together use a fixture with a real editor over a small processor and generated art. The
 * layout and paint tests build a panel alone, which shows that it needs no editor for either.
 */
#include "rk/AboutPanel.h"

#include "rk/Colours.h"
#include "rk/FrameworkSettings.h"

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using rk::test::ProbeEditor;

// One flat opaque colour stays the same at any scale, so the badge's pixels can be compared
// exactly.
const juce::Colour logoColour{ 0xffcc2222 };

std::unique_ptr<rk::test::ArtTestSet> logoArt()
{
    auto set = std::make_unique<rk::test::ArtTestSet>();
    set->add ("logo_png", rk::test::makePng (50, 50, logoColour));
    return set;
}

// Looks at direct children only and keeps their order, which lets the tests pick a button by
// index: 0 is the site link, 1 is Close.
template <typename Type>
std::vector<Type*> childrenOfType (juce::Component& parent)
{
    std::vector<Type*> found;

    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<Type*> (child))
            found.push_back (typed);

    return found;
}

class AboutPanelTest : public ::testing::Test
{
protected:
    // The editor is built from the processor and the art, so both are declared before it; members
    // are destroyed in reverse order, and the editor goes first.
    std::unique_ptr<rk::test::TwoParameterProcessor> processor =
        rk::test::TwoParameterProcessor::createAs (juce::AudioProcessor::wrapperType_Undefined);
    std::unique_ptr<rk::test::ArtTestSet> art = logoArt();
    ProbeEditor editor{ *processor, art->source() };
};

TEST_F (AboutPanelTest, TheBadgeOpensOnePanelThatCloseHidesAndTheNextClickShowsAgain)
{
    editor.setSize (600, 560);
    ASSERT_TRUE (editor.logoBadge.isVisible());
    EXPECT_EQ (editor.logoBadge.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // Calling the handler directly runs it at once, so the panel can be checked on the next line
    // without a message loop.
    editor.logoBadge.onClick();
    auto* panel = editor.aboutPanel.get();
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (panel->isVisible());
    EXPECT_TRUE (panel->isOpaque());
    EXPECT_EQ (panel->getBounds(), editor.getLocalBounds());
    // JUCE paints children in order, so the last one is in front.
    EXPECT_EQ (editor.getChildren().getLast(), panel);

    editor.logoBadge.onClick();
    EXPECT_EQ (editor.aboutPanel.get(), panel);
    // The pointer alone would not reveal a second panel added beside the first; the count does.
    EXPECT_EQ (childrenOfType<rk::EditorBase::AboutPanel> (editor).size(), 1u);

    auto buttons = childrenOfType<juce::TextButton> (*panel);
    ASSERT_EQ (buttons.size(), 2u);
    ASSERT_EQ (buttons[1]->getButtonText(), "Close");
    // Closing hides the panel and keeps the object, which is why the raw pointer stays usable for
    // the rest of the test.
    buttons[1]->onClick();
    EXPECT_FALSE (panel->isVisible());

    // Resized while hidden, shown again at the editor's current size, still in front.
    editor.setSize (700, 650);
    // A sibling added while the panel is hidden lies in front of it, so the panel passes the check
    // below only if showing it brings it forward again.
    juce::Component later;
    editor.addAndMakeVisible (later);
    editor.showAbout();
    EXPECT_EQ (editor.aboutPanel.get(), panel);
    EXPECT_TRUE (panel->isVisible());
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 700, 650));
    EXPECT_EQ (editor.getChildren().getLast(), panel);

    editor.setSize (800, 700);
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 800, 700));
}

TEST_F (AboutPanelTest, ItemsCarryTheIdentityTexts)
{
    editor.showAbout();
    auto& panel = *editor.aboutPanel;

    std::vector<juce::String> texts;

    for (auto* label : childrenOfType<juce::Label> (panel))
    {
        texts.push_back (label->getText());
        EXPECT_EQ (label->getJustificationType(), juce::Justification (juce::Justification::centred));
    }

    // The order counts too: it is the order of the labels among the panel's children.
    EXPECT_EQ (texts, (std::vector<juce::String>{ "Charrel", "Version 0.1.3", "Free, from Tamsel." }));

    auto buttons = childrenOfType<juce::TextButton> (panel);
    ASSERT_EQ (buttons.size(), 2u);
    EXPECT_EQ (buttons[0]->getButtonText(), juce::String (rk::makerSiteHost));
    EXPECT_EQ (buttons[0]->getTitle(), "Open " + juce::String (rk::makerSiteHost));
    EXPECT_EQ (buttons[1]->getButtonText(), "Close");
    // Wrapped in strings so that the characters are compared, not the pointers.
    EXPECT_EQ (juce::String (rk::makerSiteAddress), juce::String (CHARREL_MAKER_SITE_ADDRESS));

    // The panel's own look-and-feel, not the editor's, draws its buttons.
    EXPECT_NE (&panel.getLookAndFeel(), &editor.getLookAndFeel());
    // The addresses are compared: a button with no look-and-feel of its own finds its parent's.
    EXPECT_EQ (&buttons[0]->getLookAndFeel(), &panel.getLookAndFeel());
}

// A panel size with the expected left, top and width of its first item; the other items follow at
// fixed offsets.
struct ColumnCase
{
    int width, height, left, top, column;
};

TEST (AboutPanelLayout, CentredColumnAtMostThreeHundredWide)
{
    // The column is the width less 12 on each side, at most 300, and its items take 166 in height.
    // A panel of 400 by 300 gives left (400 - 300) / 2 = 50 and top (300 - 166) / 2 = 67. At
    // height 101 the top is -65 / 2, which integer division rounds towards zero to -32.
    const ColumnCase cases[] = {
        { 400, 300, 50, 67, 300 },
        { 324, 166, 12, 0, 300 },
        { 200, 100, 12, -33, 176 }, // narrower than 324; overflowing 33 above and 33 below
        { 200, 101, 12, -32, 176 }, // overflowing 32 above and 33 below
    };

    for (const auto& c : cases)
    {
        rk::EditorBase::AboutPanel panel;
        panel.setSize (c.width, c.height);

        std::vector<juce::Rectangle<int>> bounds;

        for (auto* child : panel.getChildren())
            bounds.push_back (child->getBounds());

        // Heights 38, 28 and 28 without gaps, then 12 before the first button and 4 between the
        // buttons: 138 + 28 = 166.
        const std::vector<juce::Rectangle<int>> expected{
            { c.left, c.top, c.column, 38 },       { c.left, c.top + 38, c.column, 28 },
            { c.left, c.top + 66, c.column, 28 },  { c.left, c.top + 106, c.column, 28 },
            { c.left, c.top + 138, c.column, 28 },
        };
        EXPECT_EQ (bounds, expected) << c.width << "x" << c.height;
    }
}

TEST (AboutPanelPaint, InkWithARustStripAcrossTheTop)
{
    // The second size is lower than the strip's three rows, so both of its rows must be rust.
    for (const auto& size : { juce::Point<int> (50, 10), { 10, 2 } })
    {
        rk::EditorBase::AboutPanel panel;
        panel.setSize (size.x, size.y);
        juce::Image image (juce::Image::ARGB, size.x, size.y, true);
        juce::Graphics g (image);
        panel.paint (g);

        for (int y = 0; y < size.y; ++y)
            EXPECT_EQ (image.getPixelAt (size.x / 2, y), y < 3 ? rk::colours::rust : rk::colours::ink) << y;
    }
}

//==============================================================================
juce::Image paintBadge (rk::EditorBase::LogoBadge& badge, bool highlighted, bool down)
{
    // Starts transparent, so alpha 0 afterwards means that nothing was painted there.
    juce::Image image (juce::Image::ARGB, badge.getWidth(), badge.getHeight(), true);
    juce::Graphics g (image);
    badge.paintButton (g, highlighted, down);
    return image;
}

TEST_F (AboutPanelTest, TheBadgeShrinksWhenPressedAndLightsUpOnHover)
{
    editor.setSize (560, 560);
    auto& badge = editor.logoBadge;
    // Replaces the size the editor's layout gave, so that one per cent is one pixel: pressed, the
    // art covers 4 to 95.
    badge.setSize (100, 100);

    const auto normal = paintBadge (badge, false, false);
    EXPECT_EQ (normal.getPixelAt (0, 50), logoColour);
    EXPECT_EQ (normal.getPixelAt (50, 50), logoColour);

    // 4 % of the width on every side.
    const auto pressed = paintBadge (badge, true, true);
    EXPECT_EQ (pressed.getPixelAt (3, 50).getAlpha(), 0);
    EXPECT_EQ (pressed.getPixelAt (4, 50), logoColour);
    EXPECT_EQ (pressed.getPixelAt (95, 50), logoColour);
    EXPECT_EQ (pressed.getPixelAt (96, 50).getAlpha(), 0);
    EXPECT_EQ (pressed.getPixelAt (50, 3).getAlpha(), 0);
    EXPECT_EQ (pressed.getPixelAt (50, 50), logoColour); // no disc while down

    // Hovering lays white at alpha 0.08 over the inscribed disc only.
    const auto hovered = paintBadge (badge, true, false);
    const auto lit = hovered.getPixelAt (50, 50);
    // Red goes from 204 to about 208.1 and green from 34 to about 51.7; the tolerance leaves room
    // for rounding in the blend.
    EXPECT_NEAR (lit.getRed(), 0xcc + (255 - 0xcc) * 0.08, 1.5);
    EXPECT_NEAR (lit.getGreen(), 0x22 + (255 - 0x22) * 0.08, 1.5);
    // The corner is about 69 pixels from the centre, outside the disc's radius of 50.
    EXPECT_EQ (hovered.getPixelAt (1, 1), logoColour);

    // Without focus there is no ring.
    EXPECT_FALSE (badge.hasKeyboardFocus (false));
    EXPECT_EQ (normal.getPixelAt (1, 50), logoColour);
}

TEST (LogoBadge, DrawsNothingWithoutArt)
{
    rk::EditorBase::LogoBadge badge ("Tamsel");
    badge.setSize (40, 40);
    // Painted as hovered, because the hover disc must be absent too when there is no art.
    const auto image = paintBadge (badge, true, false);

    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
}

} // namespace
