/*
 * Checks inkSpans, which gives for each row of a frame rectangle the columns that a picture's ink
 * may touch, against a slow, plain reference. Each case is drawn from a seeded generator: ink
 * boxes first, then a placement on the frame, then the rectangle asked for, from which randomCall
 * derives the arguments. Both walks get the same arguments and must agree exactly in every field
 * of every row. A last test counts the allocations made by inkSpans when its output already has
 * room.
 */
#include "face/InkSpans.h"

#include "engine/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
/** The row walk as it was first written, every box clipped against every row on both axes: the
    reference the faster walk must give bit for bit. */
struct ReferenceAxis
{
    // One picture coordinate along a frame row: start is its value at the first pixel's centre and
    // step its change per column. An inverse of 0 marks a step too small to divide by, where the
    // coordinate counts as constant along the row.
    explicit ReferenceAxis (float stepToUse)
        : step (stepToUse), inverse (std::abs (stepToUse) < 1.0e-6f ? 0.0f : 1.0f / stepToUse)
    {
    }

    // Narrows from..to to the columns whose coordinate lies between lo and hi. With start 2, step
    // 0.5, lo 4 and hi 10 that is 4..16. It only ever narrows, so calls for both axes can follow
    // one another on the same range.
    void clip (float lo, float hi, float& from, float& to) const
    {
        if (inverse == 0.0f)
        {
            // A constant coordinate lies either inside for the whole row, leaving the range as it
            // is, or outside, which empties it.
            if (start <= lo || start >= hi)
                to = from;
            return;
        }
        float first = (lo - start) * inverse, last = (hi - start) * inverse;
        // A negative step, from a flipped or turned picture, meets hi before lo.
        if (first > last)
            std::swap (first, last);
        from = juce::jmax (from, first);
        to = juce::jmin (to, last);
    }

    float start = 0.0f;
    const float step, inverse;
};

void referenceInkSpans (const juce::Rectangle<int>* boxes, size_t boxCount, float pictureWidth, float pictureHeight,
                        const juce::AffineTransform& toPicture, float uHalf, float vHalf, juce::Rectangle<int> bounds,
                        std::vector<RowSpan>& spans)
{
    const int columns = bounds.getWidth();
    ReferenceAxis u (toPicture.mat00), v (toPicture.mat10);
    spans.resize ((size_t) bounds.getHeight());
    for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
    {
        const float rowX = (float) bounds.getX() + 0.5f, rowY = (float) y + 0.5f;
        u.start = toPicture.mat00 * rowX + toPicture.mat01 * rowY + toPicture.mat02;
        v.start = toPicture.mat10 * rowX + toPicture.mat11 * rowY + toPicture.mat12;
        // Starts as an inverted range, so the first box sets both ends through min and max, and a
        // row that meets no box still has to <= from at the end.
        float from = (float) columns, to = 0.0f;
        const float vEnd = v.start + toPicture.mat10 * (float) columns;
        // Boxes are widened below by 1 or by vHalf, both less than this reach, so the search drops
        // no box that the clipping would have kept.
        const float reach = 2.0f + vHalf;
        const float vLow = juce::jmin (v.start, vEnd) - reach, vHigh = juce::jmax (v.start, vEnd) + reach;
        const auto* const end = boxes + boxCount;
        const auto above = [] (const juce::Rectangle<int>& box, float low) { return (float) box.getBottom() < low; };
        // The binary search and the early stop both need the boxes ordered from top to bottom, as
        // randomInk makes them.
        for (const auto* b = std::lower_bound (boxes, end, vLow, above); b != end && (float) b->getY() <= vHigh; ++b)
        {
            const auto& box = *b;
            float first = 0.0f, last = (float) columns;
            // Inside the picture a box grows by one picture pixel: rows 16 to 32 are clipped as 15
            // to 33. At the picture's own edge it grows by the half pixel instead, as far as the
            // outline reaches.
            v.clip (box.getY() == 0 ? -vHalf : (float) box.getY() - 1.0f,
                    (float) box.getBottom() >= pictureHeight ? pictureHeight + vHalf : (float) box.getBottom() + 1.0f,
                    first, last);
            if (last <= first)
                continue;
            u.clip (box.getX() == 0 ? -uHalf : (float) box.getX() - 1.0f,
                    (float) box.getRight() >= pictureWidth ? pictureWidth + uHalf : (float) box.getRight() + 1.0f,
                    first, last);
            if (last > first)
            {
                // The row gets one span round all its boxes, gaps between them included.
                from = juce::jmin (from, first);
                to = juce::jmax (to, last);
            }
        }
        auto& span = spans[(size_t) (y - bounds.getY())];
        span = {};
        if (to <= from)
            continue;
        // Rounded outwards with one column to spare at the end: 3.2..7.4 becomes 3..9. The clamps
        // keep it inside the row and never let the end fall before the start.
        span.from = juce::jlimit (0, columns, (int) std::floor (from));
        span.to = juce::jlimit (span.from, columns, (int) std::ceil (to) + 1);
    }
}

constexpr int rowsPerBand = 16;

/** A picture's ink as the frame finds it: in each band of 16 rows that holds any, the box of it. */
struct Ink
{
    int width = 0, height = 0;
    std::vector<juce::Rectangle<int>> boxes;
};

// Boxes come out in order from the top, never empty and never overlapping. The list itself may be
// empty when every band is skipped.
Ink randomInk (std::mt19937& random, int maxSide)
{
    Ink ink;
    ink.width = 1 + (int) (random() % (unsigned) maxSide);
    ink.height = 1 + (int) (random() % (unsigned) maxSide);
    const auto kind = random() % 8;
    if (kind == 0)
    {
        // An opaque picture: its whole.
        ink.boxes.push_back ({ 0, 0, ink.width, ink.height });
        return ink;
    }
    for (int top = 0; top < ink.height; top += rowsPerBand)
    {
        const int bottom = std::min (top + rowsPerBand, ink.height);
        // Kind 1 has ink in every band; the higher kinds leave out about one band in five, so
        // there are gaps to step over.
        if (kind > 1 && random() % 5 == 0)
            continue;
        // Ink often reaches the picture's edges, where it reaches as far as the outline does.
        const auto edgeOr = [&] (int edge, int otherwise) { return random() % 3 == 0 ? edge : otherwise; };
        const int left = edgeOr (0, (int) (random() % (unsigned) ink.width));
        // Since left is at most width - 1, the divisor is at least 1 and right lies in left +
        // 1..width. The rows below follow the same pattern.
        const int right = edgeOr (ink.width, left + 1 + (int) (random() % (unsigned) (ink.width - left)));
        const int first = edgeOr (top, top + (int) (random() % (unsigned) (bottom - top)));
        const int last = edgeOr (bottom, first + 1 + (int) (random() % (unsigned) (bottom - first)));
        ink.boxes.push_back ({ left, first, right - left, last - first });
    }
    return ink;
}

/** A picture placed on the frame as the compositor places its pictures: only scaled and moved
    (often flipped or at whole pixels), sheared along its rows, or turned; and the frame pixels
    asked for, around, inside or off its outline. */
struct Placement
{
    juce::AffineTransform toFrame;
    bool turned = false;
};

Placement randomPlacement (std::mt19937& random, const Ink& ink)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    // From 1/16 to 8 in size, evenly spread over the powers of two, and negative one time in six.
    // It is never 0, so each placement can be inverted.
    const auto scale = [&]
    {
        const float s = std::pow (2.0f, unit (random) * 7.0f - 4.0f);
        return random() % 6 == 0 ? -s : s;
    };
    const auto move = [&]
    {
        const float m = unit (random) * 400.0f - 100.0f;
        switch (random() % 4)
        {
            case 0:
                return std::round (m);
            case 1:
                return std::round (m) + 0.5f;
            default:
                return m;
        }
    };
    Placement placed;
    switch (random() % 6)
    {
        case 0:
        {
            const float s = random() % 2 == 0 ? 1.0f : (float) (1 + random() % 3) * 0.5f;
            placed.toFrame = juce::AffineTransform::scale (s).translated (std::round (move()), std::round (move()));
            break;
        }
        case 1:
        case 2:
            placed.toFrame = juce::AffineTransform::scale (scale(), scale()).translated (move(), move());
            break;
        case 3:
            // The zero in the second row keeps frame rows level in the picture, while each row is
            // shifted sideways against the last.
            placed.toFrame = juce::AffineTransform (scale(), unit (random) - 0.5f, move(), 0.0f, scale(), move());
            break;
        case 4:
            // One turn in four is by 1e-7, close to none at all; the others go up to about half a
            // turn either way.
            placed.toFrame = juce::AffineTransform::scale (scale(), scale())
                                 .rotated (random() % 4 == 0 ? 1.0e-7f : (unit (random) - 0.5f) * 6.3f,
                                           (float) ink.width * 0.5f, (float) ink.height * 0.5f)
                                 .translated (move(), move());
            placed.turned = true;
            break;
        // The inverse divides this slope by the product of the two scales, so the step along a row
        // falls on either side of the 1e-6 at which ReferenceAxis treats it as constant.
        default:
            // Turned by a hair: the rows still run level through the picture.
            placed.toFrame =
                juce::AffineTransform (scale(), 0.0f, move(), (unit (random) - 0.5f) * 2.0e-6f, scale(), move());
            placed.turned = true;
            break;
    }
    return placed;
}

// Starts from the picture's outline on the frame, then grows, shrinks, trims or moves it.
// Shrinking and trimming can leave no rows or columns at all.
juce::Rectangle<int> randomBounds (std::mt19937& random, const Ink& ink, const juce::AffineTransform& toFrame)
{
    auto around = juce::Rectangle<float> ((float) ink.width, (float) ink.height)
                      .transformedBy (toFrame)
                      .getSmallestIntegerContainer();
    switch (random() % 6)
    {
        case 0:
            return around.expanded ((int) (random() % 5));
        case 1:
            return around.reduced ((int) (random() % 7), (int) (random() % 7));
        case 2:
            return around.withTrimmedTop ((int) (random() % 40)).withTrimmedLeft ((int) (random() % 40));
        case 3:
            return around.translated ((int) (random() % 21) - 10, (int) (random() % 21) - 10);
        case 4:
            // A strip 0 to 2 columns wide, where the clamping to the row's width matters most.
            return { around.getX(), around.getY(), (int) (random() % 3), around.getHeight() };
        default:
            return around;
    }
}

struct Call
{
    Ink ink;
    juce::AffineTransform toPicture;
    float uHalf, vHalf;
    juce::Rectangle<int> bounds;
};

/** The calls the compositor makes: the half pixels of turned pictures along their axes, of others
    along the frame's. */
Call randomCall (std::mt19937& random, int maxSide)
{
    Call call;
    call.ink = randomInk (random, maxSide);
    const auto placed = randomPlacement (random, call.ink);
    const auto& t = placed.toFrame;
    call.toPicture = t.inverted();
    if (placed.turned)
    {
        // Half a frame pixel in picture pixels: at scale 2 it is 0.25. The length of the
        // transformed axis gives the scale whatever the angle.
        call.uHalf = 0.5f / std::hypot (t.mat00, t.mat10);
        call.vHalf = 0.5f / std::hypot (t.mat01, t.mat11);
    }
    else
    {
        call.uHalf = 0.5f / std::abs (t.mat00);
        call.vHalf = 0.5f / std::abs (t.mat11);
    }
    call.bounds = randomBounds (random, call.ink, t);
    return call;
}

// The ASSERTs leave only this function, so callers look at HasFatalFailure to stop at the first
// bad seed. The two vectors are passed in to be reused from call to call.
void expectSameSpans (const Call& call, std::vector<RowSpan>& spans, std::vector<RowSpan>& expected, int seed)
{
    referenceInkSpans (call.ink.boxes.data(), call.ink.boxes.size(), (float) call.ink.width, (float) call.ink.height,
                       call.toPicture, call.uHalf, call.vHalf, call.bounds, expected);
    inkSpans (call.ink.boxes.data(), call.ink.boxes.size(), (float) call.ink.width, (float) call.ink.height,
              call.toPicture, call.uHalf, call.vHalf, call.bounds, spans);
    ASSERT_EQ (spans.size(), expected.size()) << "seed " << seed;
    for (size_t r = 0; r < spans.size(); ++r)
    {
        const auto& got = spans[r];
        const auto& want = expected[r];
        // The reference never sets the full range, so inkSpans must leave it at its default when
        // called like this.
        ASSERT_TRUE (got.from == want.from && got.to == want.to && got.fullFrom == want.fullFrom
                     && got.fullTo == want.fullTo)
            << "seed " << seed << ", row " << r << ": " << got.from << ".." << got.to << " (" << got.fullFrom << ".."
            << got.fullTo << "), wanted " << want.from << ".." << want.to;
    }
}
} // namespace

TEST (InkSpans, GiveTheSpansOfEveryBoxClippedAgainstEveryRow)
{
    std::vector<RowSpan> spans, expected;
    for (int seed = 0; seed < 30000; ++seed)
    {
        // A fresh generator for each seed lets a failing case be run again without those before
        // it.
        std::mt19937 random ((unsigned) seed);
        const auto call = randomCall (random, 300);
        // Rows left from the last call are set anew.
        std::fill (spans.begin(), spans.end(), RowSpan{ 7, 9, 3, 4 });
        expectSameSpans (call, spans, expected, seed);
        if (HasFatalFailure())
            return;
    }
}

TEST (InkSpans, GiveTheSameSpansForPicturesOfManyBands)
{
    // More bands than are worked out once a call on the stack.
    std::vector<RowSpan> spans, expected;
    for (int seed = 0; seed < 400; ++seed)
    {
        std::mt19937 random ((unsigned) seed + 1000000u);
        // Sides up to 4000 give as many as 250 bands of 16 rows.
        const auto call = randomCall (random, 4000);
        expectSameSpans (call, spans, expected, seed);
        if (HasFatalFailure())
            return;
    }
}

TEST (InkSpans, MakeNoAllocationOnceTheRowsAreThere)
{
    std::mt19937 random (5);
    std::vector<RowSpan> spans;
    for (int i = 0; i < 200; ++i)
    {
        const auto call = randomCall (random, 4000);
        // Room for the rows is made, and the call with its boxes built, before counting starts, so
        // whatever is counted comes from inkSpans itself.
        spans.reserve ((size_t) call.bounds.getHeight());
        AllocationCounter::Scope scope;
        inkSpans (call.ink.boxes.data(), call.ink.boxes.size(), (float) call.ink.width, (float) call.ink.height,
                  call.toPicture, call.uHalf, call.vHalf, call.bounds, spans);
        EXPECT_EQ (scope.count(), 0) << "call " << i;
    }
}
