#include "face/InkSpans.h"

#include "face/RowAxis.h"

#include <cmath>
#include <cstring>

namespace
{
/** Where one ink box reaches on the picture's axes: its columns and its rows, at an edge of the
    picture as far as the outline does. For a picture only scaled, also the pixels of a row that its
    columns leave (`to` below 0 when none). */
struct BoxReach
{
    float uLow, uHigh, vLow, vHigh;
    int from, to;
};

juce::uint32 bitsOf (float value)
{
    juce::uint32 bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

/** The first and the last pixel of a row's steps `first` .. `last`, which lie in 0 .. columns:
    their floor and ceiling. */
inline int firstPixel (float first) { return (int) first; }
inline int lastPixel (float last)
{
    const int whole = (int) last;
    return (float) whole < last ? whole + 1 : whole;
}

/** The reaches of a picture's ink boxes (lying top to bottom) for one call, worked out as it
    starts. The first boxes are kept on the stack; any past them are found afresh each time. */
class BoxReaches
{
public:
    static constexpr size_t keptBoxes = 256;

    BoxReaches (const juce::Rectangle<int>* boxesToUse, size_t boxCount, float pictureWidthToUse,
                float pictureHeightToUse, float uHalfToUse, float vHalfToUse)
        : boxes (boxesToUse), pictureWidth (pictureWidthToUse), pictureHeight (pictureHeightToUse), uHalf (uHalfToUse),
          vHalf (vHalfToUse), kept (juce::jmin (boxCount, keptBoxes))
    {
        for (size_t i = 0; i < kept; ++i)
            reaches[i] = reachOf (i);
    }

    const BoxReach& operator[] (size_t index) { return index < kept ? reaches[index] : (spare = reachOf (index)); }

    /** Sets each kept box's pixels of a row for `u` as it starts now, the row taken level. */
    void findRowPixels (const RowAxis& u, int columns)
    {
        for (size_t i = 0; i < kept; ++i)
            findRowPixels (reaches[i], u, columns);
        acrossStart = bitsOf (u.start);
    }

    /** Box `index`'s reach with its pixels of a row for `u` as it starts now (those of the kept
        boxes as findRowPixels last found them). */
    const BoxReach& withRowPixels (size_t index, const RowAxis& u, int columns)
    {
        if (index < kept)
            return reaches[index];
        spare = reachOf (index);
        findRowPixels (spare, u, columns);
        return spare;
    }

    /** The bits of the row start the kept boxes' pixels were last found for. */
    juce::uint32 acrossStart = 0;

private:
    BoxReach reachOf (size_t index) const
    {
        const auto& box = boxes[index];
        BoxReach reach;
        reach.uLow = box.getX() == 0 ? -uHalf : (float) box.getX() - 1.0f;
        reach.uHigh = (float) box.getRight() >= pictureWidth ? pictureWidth + uHalf : (float) box.getRight() + 1.0f;
        reach.vLow = box.getY() == 0 ? -vHalf : (float) box.getY() - 1.0f;
        reach.vHigh = (float) box.getBottom() >= pictureHeight ? pictureHeight + vHalf : (float) box.getBottom() + 1.0f;
        reach.from = 0;
        reach.to = -1;
        return reach;
    }

    static void findRowPixels (BoxReach& reach, const RowAxis& u, int columns)
    {
        float first = 0.0f, last = (float) columns;
        u.clip (reach.uLow, reach.uHigh, first, last);
        reach.from = 0;
        reach.to = -1;
        if (last > first)
        {
            reach.from = firstPixel (first);
            reach.to = lastPixel (last);
        }
    }

    const juce::Rectangle<int>* const boxes;
    const float pictureWidth, pictureHeight, uHalf, vHalf;
    const size_t kept;
    BoxReach reaches[keptBoxes];
    BoxReach spare;
};

/** The boxes within reach of a row: from the first whose bottom is not above `low` to the last whose
    top is not below `high`, the boxes lying top to bottom. Moved on from the last row's, as rows
    move on by little. */
struct BoxesInReach
{
    void moveTo (float low, float high)
    {
        while (first > 0 && !((float) boxes[first - 1].getBottom() < low))
            --first;
        while (first < count && (float) boxes[first].getBottom() < low)
            ++first;
        while (end > 0 && (float) boxes[end - 1].getY() > high)
            --end;
        while (end < count && (float) boxes[end].getY() <= high)
            ++end;
    }

    const juce::Rectangle<int>* const boxes;
    const size_t count;
    size_t first = 0, end = 0;
};

/** The kept boxes whose rows a level row's place `v` down the picture lies strictly inside: those
    whose top limit lies above it and whose bottom limit below, both limits going down the picture
    from box to box. Moved on from the last place's. */
struct BoxesAround
{
    void moveTo (BoxReaches& reaches, float v)
    {
        while (first > 0 && reaches[first - 1].vHigh > v)
            --first;
        while (first < count && !(reaches[first].vHigh > v))
            ++first;
        while (end > 0 && !(reaches[end - 1].vLow < v))
            --end;
        while (end < count && reaches[end].vLow < v)
            ++end;
    }

    bool operator== (const BoxesAround& other) const { return first == other.first && end == other.end; }
    bool operator!= (const BoxesAround& other) const { return !(*this == other); }

    size_t count;
    size_t first = 0, end = 0;
};

/** The span of the row's pixels `from` .. `to` (floor and ceiling of its steps), one more at the
    end; none when `to` is below 0. */
inline void setSpan (RowSpan& span, int from, int to, int columns)
{
    span = {};
    if (to < 0)
        return;
    span.from = juce::jlimit (0, columns, from);
    span.to = juce::jlimit (span.from, columns, to + 1);
}

/** A row's start on each axis, from the parts that are the same on every row: the sums as a row
    takes them, in the same order. */
struct RowStarts
{
    RowStarts (const juce::AffineTransform& toPicture, juce::Rectangle<int> bounds)
        : uAlong (toPicture.mat00 * ((float) bounds.getX() + 0.5f)),
          vAlong (toPicture.mat10 * ((float) bounds.getX() + 0.5f)), uDown (toPicture.mat01), vDown (toPicture.mat11),
          uMove (toPicture.mat02), vMove (toPicture.mat12)
    {
    }

    float u (int y) const { return uAlong + uDown * ((float) y + 0.5f) + uMove; }
    float v (int y) const { return vAlong + vDown * ((float) y + 0.5f) + vMove; }

    const float uAlong, vAlong, uDown, vDown, uMove, vMove;
};

/** Whether the boxes a level row takes are just those whose rows its place down the picture lies
    inside (the place then going one way from row to row): the reach a row looks at takes in every
    such box while these limits hold, where rounding stays well under a pixel. */
bool placeDecides (size_t boxCount, float pictureHeight, float vHalf, const RowStarts& starts, float vAcross)
{
    constexpr float largestHeight = 4194304.0f, largestHalf = 1048576.0f;
    return boxCount <= BoxReaches::keptBoxes && pictureHeight <= largestHeight && vHalf >= 0.0f && vHalf <= largestHalf
           && std::isfinite (vAcross) && std::isfinite (starts.vAlong) && std::isfinite (starts.vDown)
           && std::isfinite (starts.vMove);
}

/** The spans of a picture only scaled (its rows level, each starting at the same place across), a
    run of rows at a time, where placeDecides: the rows where the set of boxes stays the same are
    found from where the place crosses the next box's limit, each run's ends looked at exactly. The
    row start across is the same on every row on either side of row 0 (0 times a row's place can
    only differ in sign there). */
void scaledSpans (BoxReaches& reaches, size_t boxCount, const RowStarts& starts, RowAxis& u,
                  juce::Rectangle<int> bounds, RowSpan* spans)
{
    const int columns = bounds.getWidth();
    const double vBase = (double) starts.vAlong + (double) starts.vMove, vStep = starts.vDown;
    const double rowsPerStep = vStep != 0.0 ? 1.0 / vStep : 0.0;
    // The row where the place down the picture comes to `limit`, roughly.
    const auto rowNear = [&] (float limit, int top, int last)
    {
        const double row = ((double) limit - vBase) * rowsPerStep - 0.5;
        return row > (double) top ? (row < (double) last ? (int) row : last) : top;
    };
    BoxesAround around{ boxCount };
    around.moveTo (reaches, starts.v (bounds.getY()));
    // Whether the boxes at row `r` (past the run's first row) differ from the run's: with the place
    // going down the picture, whether the first box has been left behind or the next one reached.
    const auto movedOn = [&] (int r)
    {
        const float v = starts.v (r);
        if (vStep > 0.0)
            return (around.first < around.count && !(reaches[around.first].vHigh > v))
                   || (around.end < around.count && reaches[around.end].vLow < v);
        if (vStep < 0.0)
            return (around.first > 0 && reaches[around.first - 1].vHigh > v)
                   || (around.end > 0 && !(reaches[around.end - 1].vLow < v));
        auto moved = around;
        moved.moveTo (reaches, v);
        return moved != around;
    };

    for (int y = bounds.getY(); y < bounds.getBottom();)
    {
        const int last = y < 0 ? juce::jmin (-1, bounds.getBottom() - 1) : bounds.getBottom() - 1;
        u.start = starts.u (y);
        if (bitsOf (u.start) != reaches.acrossStart)
            reaches.findRowPixels (u, columns);

        // The next row where a box leaves or another comes, roughly, then exactly: the set of boxes
        // only grows or shrinks at either end as the place moves on.
        int end = last;
        if (vStep > 0.0)
        {
            if (around.first < around.count)
                end = juce::jmin (end, rowNear (reaches[around.first].vHigh, y, last));
            if (around.end < around.count)
                end = juce::jmin (end, rowNear (reaches[around.end].vLow, y, last));
        }
        else if (vStep < 0.0)
        {
            if (around.first > 0)
                end = juce::jmin (end, rowNear (reaches[around.first - 1].vHigh, y, last));
            if (around.end > 0)
                end = juce::jmin (end, rowNear (reaches[around.end - 1].vLow, y, last));
        }
        while (end > y && movedOn (end))
            --end;
        while (end < last && !movedOn (end + 1))
            ++end;

        int from = columns, to = -1;
        for (auto b = around.first; b < around.end; ++b)
        {
            const auto& box = reaches[b];
            if (box.to < 0)
                continue;
            from = juce::jmin (from, box.from);
            to = juce::jmax (to, box.to);
        }
        RowSpan span;
        setSpan (span, from, to, columns);
        std::fill (spans + (y - bounds.getY()), spans + (end + 1 - bounds.getY()), span);
        y = end + 1;
        if (y < bounds.getBottom())
            around.moveTo (reaches, starts.v (y));
    }
}
} // namespace

void inkSpans (const juce::Rectangle<int>* boxes, size_t boxCount, float pictureWidth, float pictureHeight,
               const juce::AffineTransform& toPicture, float uHalf, float vHalf, juce::Rectangle<int> bounds,
               std::vector<RowSpan>& spans)
{
    const int columns = bounds.getWidth();
    RowAxis u (toPicture.mat00), v (toPicture.mat10);
    spans.resize ((size_t) bounds.getHeight());
    BoxReaches reaches (boxes, boxCount, pictureWidth, pictureHeight, uHalf, vHalf);
    const RowStarts starts (toPicture, bounds);
    const float vAcross = toPicture.mat10 * (float) columns;

    // Where a row runs level through the picture, its place down the picture decides for each box
    // whether the row takes all of the steps its columns leave or none. A picture only scaled starts
    // every row at the same place across, so those steps come to the same pixels on every row.
    const bool level = v.inverse == 0.0f && columns > 0;
    const bool scaled = level && starts.uDown == 0.0f;
    const bool placed = level && placeDecides (boxCount, pictureHeight, vHalf, starts, vAcross);
    if (scaled)
    {
        u.start = starts.u (bounds.getY());
        reaches.findRowPixels (u, columns);
        if (placed)
        {
            scaledSpans (reaches, boxCount, starts, u, bounds, spans.data());
            return;
        }
    }
    if (placed)
    {
        // Rows sheared along: each row's boxes narrowed by their columns where it starts.
        BoxesAround around{ boxCount };
        auto* span = spans.data();
        for (int y = bounds.getY(); y < bounds.getBottom(); ++y, ++span)
        {
            u.start = starts.u (y);
            around.moveTo (reaches, starts.v (y));
            float from = (float) columns, to = 0.0f;
            for (auto b = around.first; b < around.end; ++b)
            {
                const auto& box = reaches[b];
                float first = 0.0f, last = (float) columns;
                u.clip (box.uLow, box.uHigh, first, last);
                if (last > first)
                {
                    from = juce::jmin (from, first);
                    to = juce::jmax (to, last);
                }
            }
            setSpan (*span, firstPixel (from), to <= from ? -1 : lastPixel (to), columns);
        }
        return;
    }

    BoxesInReach near{ boxes, boxCount };
    const float reach = 2.0f + vHalf;
    auto* span = spans.data();
    for (int y = bounds.getY(); y < bounds.getBottom(); ++y, ++span)
    {
        u.start = starts.u (y);
        v.start = starts.v (y);
        // Only the boxes within reach of the picture rows this row crosses are looked at, the reach
        // taken wide enough that every box left out would add nothing.
        const float vEnd = v.start + vAcross;
        near.moveTo (juce::jmin (v.start, vEnd) - reach, juce::jmax (v.start, vEnd) + reach);

        if (scaled)
        {
            if (bitsOf (u.start) != reaches.acrossStart)
                reaches.findRowPixels (u, columns);
            int from = columns, to = -1;
            for (auto b = near.first; b < near.end; ++b)
            {
                const auto& box = reaches.withRowPixels (b, u, columns);
                if (v.start <= box.vLow || v.start >= box.vHigh || box.to < 0)
                    continue;
                from = juce::jmin (from, box.from);
                to = juce::jmax (to, box.to);
            }
            setSpan (*span, from, to, columns);
            continue;
        }

        float from = (float) columns, to = 0.0f;
        for (auto b = near.first; b < near.end; ++b)
        {
            const auto& box = reaches[b];
            float first = 0.0f, last = (float) columns;
            if (level)
            {
                if (v.start <= box.vLow || v.start >= box.vHigh)
                    continue;
            }
            else
            {
                v.clip (box.vLow, box.vHigh, first, last);
                if (last <= first)
                    continue;
            }
            u.clip (box.uLow, box.uHigh, first, last);
            if (last > first)
            {
                from = juce::jmin (from, first);
                to = juce::jmax (to, last);
            }
        }
        // Steps that show lie in 0 .. columns.
        setSpan (*span, firstPixel (from), to <= from ? -1 : lastPixel (to), columns);
    }
}
