#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <utility>

/** A row's way across one of a picture's axes: where its first pixel's middle lies on it and how
    far each step along the row moves it, in picture pixels. */
struct RowAxis
{
    explicit RowAxis (float stepToUse)
        : step (stepToUse), inverse (std::abs (stepToUse) < 1.0e-6f ? 0.0f : 1.0f / stepToUse)
    {
    }

    /** How clip narrows any steps [from, to] along the row for one lo..hi: to those between
        `first` and `last`, to none of them, or not at all (an axis the row runs along level). */
    struct Narrowing
    {
        enum class Kind
        {
            between,
            none,
            unchanged
        };

        float first, last;
        Kind kind;

        void apply (float& from, float& to) const
        {
            if (kind == Kind::none)
                to = from;
            else if (kind == Kind::between)
            {
                from = juce::jmax (from, first);
                to = juce::jmin (to, last);
            }
        }
    };

    /** What clip does to any steps for lo..hi, from the row's start as it is now. */
    Narrowing narrowing (float lo, float hi) const
    {
        if (inverse == 0.0f)
            return { 0.0f, 0.0f, start <= lo || start >= hi ? Narrowing::Kind::none : Narrowing::Kind::unchanged };
        Narrowing narrowed{ (lo - start) * inverse, (hi - start) * inverse, Narrowing::Kind::between };
        if (narrowed.first > narrowed.last)
            std::swap (narrowed.first, narrowed.last);
        return narrowed;
    }

    /** Narrows the steps [from, to] along the row to those whose place on the axis lies inside
        lo..hi; leaves to <= from when none does. */
    void clip (float lo, float hi, float& from, float& to) const { narrowing (lo, hi).apply (from, to); }

    float start = 0.0f;
    const float step, inverse;
};
