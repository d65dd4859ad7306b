/*
 * Builds three JSON texts whose byte counts are fixed beforehand, with a comment block as the
 * filler. Each public function puts its body lines together first and hands them with a list of
 * prose lines to document(), which works out how many bytes remain and lets fitComment() fill that
 * gap exactly. artJson() takes its numbers from FaceGeometry::layoutEntries() and its layer list
 * from faceLayers(), while the other two use literal text and the shared glyph order. A body that
 * leaves too little room, or a total that differs from the promised size, ends in a
 * std::runtime_error, so callers have to expect exceptions.
 */
#include "Manifests.h"

#include "FaceGeometry.h"
#include "LayerList.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace Manifests
{
namespace
{
const char* const crlf = "\r\n";
// A character's place in this string is its cell in the strip counted from 0, so "A" is cell 15.
// The string holds 41 characters, a number charsetJson() repeats as a literal, so the two have to
// change together.
const char* const glyphOrder = "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ";

/** Two decimal places, written as short as they go but always with a decimal point. */
std::string number (float v)
{
    char text[32];
    // The value is rounded to hundredths before printing. 12.5 prints as "12.50" and is then
    // trimmed to "12.5"; 3 prints as "3.00" and stops at "3.0".
    std::snprintf (text, sizeof (text), "%.2f", std::round (static_cast<double> (v) * 100.0) / 100.0);
    std::string s = text;
    // Looking at the character before the last one keeps a digit behind the point, so a whole
    // number still reads as a decimal.
    while (s.back() == '0' && s[s.size() - 2] != '.')
        s.pop_back();
    // A small negative such as -0.004 rounds to minus zero, which would otherwise be written with
    // its sign.
    if (s == "-0.0")
        s = "0.0";
    return s;
}

// Nothing is escaped here, so the text must hold no quote, backslash or control character, or the
// JSON around it breaks.
std::string quoted (const std::string& text) { return "\"" + text + "\""; }

/** Bytes one comment line takes: indent, quotes, the comma that separates it and the line end. */
size_t commentLineBytes (const std::string& text, bool last) { return 4 + text.size() + 2 + (last ? 0 : 1) + 2; }

/** Comment lines that take exactly `budget` bytes: as many prose lines as fit, closed by a rule of
    dashes sized to the rest. */
std::vector<std::string> fitComment (const std::vector<std::string>& prose, size_t budget)
{
    std::vector<std::string> lines;
    size_t used = 0;
    constexpr size_t shortestRule = 8;
    for (const auto& line : prose)
    {
        // The cost is taken with a comma, because the rule of dashes always follows and no prose
        // line is the last one. A line is accepted only if 16 bytes stay free behind it: the
        // shortest rule of 8 dashes plus 8 bytes of indent, quotes and line end.
        const size_t cost = commentLineBytes (line, false);
        // The first line that does not fit ends the loop, even if a shorter one comes later, so
        // prose is lost from the end and never from the middle.
        if (used + cost + commentLineBytes (std::string (shortestRule, '-'), true) > budget)
            break;
        lines.push_back (line);
        used += cost;
    }
    // The loop's test keeps `used` at least 16 below the budget once a line is in, so this
    // subtraction cannot wrap. The throw below is reached only when the budget itself is under 16.
    const size_t left = budget - used;
    if (left < commentLineBytes (std::string (shortestRule, '-'), true))
        throw std::runtime_error ("comment budget too small");
    // The rule takes up the whole rest. With a budget of 100 and one line of 50 characters, 59
    // bytes are used and 41 are left, which makes 33 dashes plus 8 bytes around them.
    lines.push_back (std::string (left - commentLineBytes ("", true), '-'));
    return lines;
}

std::string commentBlock (const std::vector<std::string>& lines)
{
    std::string s = "  \"_comment\": [" + std::string (crlf);
    for (size_t i = 0; i < lines.size(); ++i)
        s += "    " + quoted (lines[i]) + (i + 1 < lines.size() ? "," : "") + crlf;
    // The array closes with a comma, so the body that follows must hold at least one more member
    // and must not end in a comma itself.
    s += "  ],";
    s += crlf;
    return s;
}

/** A document: the opening brace, the comment, the body lines, the closing brace, at exactly `size` bytes. */
std::string document (const std::vector<std::string>& prose, const std::string& body, size_t size)
{
    const std::string head = std::string ("{") + crlf;
    const std::string tail = std::string ("}") + crlf;
    // An empty block measures the bytes the comment takes without any lines. Its length comes from
    // commentBlock() itself, so a change to the frame's text needs no new constant here.
    const std::string emptyComment = commentBlock ({});
    const size_t fixed = head.size() + emptyComment.size() + body.size() + tail.size();
    // Sizes are unsigned, so this test has to come before `size - fixed`; otherwise a body that is
    // too long would turn into an enormous budget.
    if (fixed >= size)
        throw std::runtime_error ("document body larger than its size");
    const std::string text = head + commentBlock (fitComment (prose, size - fixed)) + body + tail;
    // This holds commentLineBytes() and commentBlock() to each other: if one changes its indent or
    // separators without the other, the sum no longer matches and no document is returned.
    if (text.size() != size)
        throw std::runtime_error ("document size mismatch");
    return text;
}

std::string describe (const juce::String& name)
{
    struct Use
    {
        const char* stem;
        const char* text;
    };
    static const Use uses[] = {
        { "panel",
          "the whole Rare page, drawn over the content square; the dissolve reveals the other pages through noise" },
        { "pageMedium", "the whole Medium page, drawn over the content square" },
        { "pageWell", "the whole Well page, drawn over the content square" },
        { "knob", "the Drive knob's insert, drawn rotated about its centre over the sweep; pointer up at rest" },
        { "blend", "the Blend knob's insert, drawn rotated about its centre; pointer up at rest" },
        { "warmRare", "the warm blush over the face on Rare, faded by the warmth that stays after playing" },
        { "flameWell", "a flame licking up from the coals, stretched and leaned from its base point" },
        { "spark", "a spark off the frayed cable, drawn as a particle: scaled, turned and faded" },
        { "mouthWarm", "the warm mouth of Rare for the same frame, laid over it by the warmth" },
        { "coals", "one group of glowing coals, breathing and flickering with the level" },
        { "glisten", "wet highlights on the crust, flickering with the level" },
        { "indicator", "the pilot coal beside the Drive knob, pulsing and swelling with the glow" },
        { "valveHot", "the valve's glow, with the level, blinking dark on a hit" },
        { "valveDim", "the valve gone dark: after a hit, and while the grid blocks" },
        { "transformer", "the transformer, shaken over the backing patch" },
        { "cable", "the cable, turned and stretched about its plug so its root follows the transformer" },
        { "behind", "the page without transformer and cable, under their shaken copies" },
        { "cone", "the speaker cone, pumped about its centre point and rattled by Drive" },
        { "flap", "a grille louvre, rocking about its hinge point" },
        { "eye", "the white of an eye; its shape also clips the pupil" },
        { "pupil", "a pupil, moved inside the eye white toward the pointer and shrunk on a hit" },
        { "mouth", "one mouth frame, closed at 0, opening step by step with Drive" },
        { "dripBehind", "the page without this drip, under the hanging drip" },
        { "drip", "a hanging drip that lengthens with the level; the falling drops use it too" },
        { "smoke", "a still wisp of smoke at rest; puffs of it rise while playing" },
    };
    // The longest stem that starts the name wins, so "dripBehind" beats "drip".
    const Use* best = nullptr;
    // For "mouthWarm2" both "mouth" and "mouthWarm" match, and the nine letters of the second beat
    // the five of the first, so the order of the table does not matter. The match is
    // case-sensitive.
    for (const auto& use : uses)
        if (name.startsWith (use.stem) && (best == nullptr || std::strlen (use.stem) > std::strlen (best->stem)))
            best = &use;
    return best != nullptr ? best->text : "a layer of the face";
}

std::vector<std::string> artProse()
{
    std::vector<std::string> prose = {
        "Charrel's face: one grilled preamp character in three cooking strengths, Rare, Medium and Well.",
        "Design canvas 560 x 560 design pixels; x to the right, y downwards, from the top-left corner.",
        "Every layout entry is [x, y, width, height] in design pixels. Width and height 0 make a point.",
        "Images come at 1x, 2x and 3x: the image at scale k is k times the layer's rectangle, each side",
        "rounded by itself. Full pages are 560, 1120 and 1680 pixels square; the Drive insert 71, 143, 214.",
        "The pages panel, pageMedium and pageWell have no entry and fill the content square. Every mouth",
        "frame, and the warm mouth, is drawn at the page's mouth rectangle.",
        "Each separate layer is exactly the part of the page drawing it replaces, so at rest nothing moves:",
        "moving copies are drawn over backing patches (behind, dripBehind) that show the page without them.",
        "Points: cableRoot and cableFar carry the cable, coneCentre the cone, flapPivot the louvres, and",
        "flameBaseWell the flames; crackleSpot and emberSpot are where crackles and embers start.",
        "eyeWhite is the travel of the pupil inside each eye. sparkFrom is the frayed spot of the cable.",
        "The art is drawn by the generator in tools/ from one description of the face; change it there.",
        "Overlays (coals, glisten, glow, valve, smoke, warmth) are not in the pages; the painter fades them in.",
        "",
        "Layers, with their image sizes at 1x, 2x and 3x:",
    };
    // The layer lines come last, so if the budget of art.json ever runs short they are the first
    // to be dropped, from the end of the list upward.
    for (const auto& layer : faceLayers())
    {
        juce::String sizes;
        for (int k = 1; k <= 3; ++k)
        {
            // The sizes are asked from imageSize() rather than multiplied out here, because each
            // side is rounded separately at each scale.
            const auto s = imageSize (layer.rect, k);
            sizes << (k > 1 ? ", " : "") << s.x << "x" << s.y;
        }
        prose.push_back ((layer.name + " (" + sizes + "): " + describe (layer.name) + ".").toStdString());
    }
    return prose;
}
} // namespace

std::string artJson()
{
    std::string layout =
        std::string ("  \"design\": {\"width\": 560, \"height\": 560},") + crlf + "  \"layout\": {" + crlf;
    const auto entries = FaceGeometry::layoutEntries();
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& e = entries[i];
        // `integral` is tested before `point`, so an entry with both flags is written as four
        // whole numbers. A point that is not integral gets a literal 0, 0 for its size, whatever
        // its rectangle holds.
        std::string values;
        if (e.integral)
            values = std::to_string (juce::roundToInt (e.rect.getX())) + ", "
                     + std::to_string (juce::roundToInt (e.rect.getY())) + ", "
                     + std::to_string (juce::roundToInt (e.rect.getWidth())) + ", "
                     + std::to_string (juce::roundToInt (e.rect.getHeight()));
        else if (e.point)
            values = number (e.rect.getX()) + ", " + number (e.rect.getY()) + ", 0, 0";
        else
            values = number (e.rect.getX()) + ", " + number (e.rect.getY()) + ", " + number (e.rect.getWidth()) + ", "
                     + number (e.rect.getHeight());
        layout += "    " + quoted (e.name) + ": [" + values + "]" + (i + 1 < entries.size() ? "," : "") + crlf;
    }
    layout += std::string ("  }") + crlf;
    return document (artProse(), layout, artJsonBytes);
}

std::string commonJson()
{
    const std::vector<std::string> prose = {
        "Shared defaults of the maker's editors; a plug-in's own art.json overrides any of them.",
        "frames: how many equal frames, side by side, each strip image of the framework holds.",
        "glyphs.order: the characters of the glyph strip, one per cell, from the left.",
        "knob: the pointer's sweep in degrees, clockwise from straight up.",
        "Strips and knob art come at 1x, 2x and 3x; missing art falls back to drawing.",
    };
    const std::string body = std::string ("  \"frames\": {\"toggle\": 2, \"button\": 2, \"lamp\": 3, \"selector\": 3},")
                             + crlf + "  \"glyphs\": {\"order\": " + quoted (glyphOrder) + "}," + crlf
                             + "  \"knob\": {\"startDegrees\": -150, \"endDegrees\": 150}" + crlf;
    // The body takes 189 bytes and the frame 29, which leaves 466 of the 684 for the comment. The
    // five prose lines use 436 of them, so the closing rule is 22 dashes long.
    return document (prose, body, commonJsonBytes);
}

std::string charsetJson()
{
    const std::vector<std::string> prose = {
        "The drawing sheet of the glyph strip, for the art tools; the editors do not read this file.",
        "The strip is one row of equal cells, one character each, in the order given below, which is",
        "the order of glyphs.order in common.json. A cell is 0.62 times as wide as it is tall.",
        "Draw each character centred in its cell on the baseline, cream on a transparent ground, and",
        "leave a tenth of the cell free on either side so that neighbouring glyphs never touch.",
        "Export the strip at 1x, 2x and 3x like every other image of the set.",
        "The digits share one width so that numbers do not jump as they change; the point, the minus,",
        "the plus and the per cent sign sit in cells of the same width as the letters. The space is an",
        "empty cell. Letters are capitals only: lower-case text is shown in capitals by the framework.",
        "Keep the strokes as heavy as the page words on the face so that both read as one hand.",
    };
    const std::string body = std::string ("  \"sheet\": {\"cells\": 41, \"rows\": 1, \"cellAspect\": 0.62},") + crlf
                             + "  \"order\": " + quoted (glyphOrder) + crlf;
    return document (prose, body, charsetJsonBytes);
}
} // namespace Manifests
