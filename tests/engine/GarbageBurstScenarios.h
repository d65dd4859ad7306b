#pragma once

#include "HostedInstance.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

/** A burst of finite garbage on the input, as an upstream filter sends on its way to blowing up:
    one block of pink noise with every 29th sample at +-A, then the pink noise alone, at Drive 50;
    and what the output does afterwards, against the same run with a real +6 dBFS over (A = 2).
    Shared by the processor tests and the test host that drives the built plug-in. Header only,
    JUCE only. */
namespace charrel::garbageBursts
{
using hosted::hostBlock;
using hosted::Player;

constexpr float amplitudes[]{ 100.0f, 1.0e4f, 1.0e8f, 1.0e19f, 3.4e38f };
constexpr float overAmplitude = 2.0f; // the run the others are measured against
constexpr float drive = 50.0f;
constexpr double rate = 48000.0;
constexpr int burstBlock = 64;            // a block that the idle circuits learn from too
constexpr double pageChangeSeconds = 1.0; // after the burst, when the page changes
constexpr double levelFromSeconds = 2.0;  // after the burst, the level is measured from here
constexpr double levelForSeconds = 1.0;   // for this long

constexpr int numAmplitudes = (int) std::size (amplitudes);
using hosted::pageNames;

struct Outcome
{
    bool finiteFromTheNextBlock = true;
    bool publishedValuesFinite = true;
    float levelDb = 0.0f; // RMS over levelForSeconds from levelFromSeconds after the burst
};

/** One run on `page`; with `pageChange`, on to the next page pageChangeSeconds after the burst. */
inline Outcome play (const hosted::Prepare& prepare, const juce::AudioBuffer<float>& pink, int page, float amplitude,
                     bool pageChange)
{
    Outcome outcome;
    auto instance = prepare (rate, drive, page);
    if (instance == nullptr)
        return outcome;
    Player player (pink, *instance);

    const int changeBlock = burstBlock + Player::blocksIn (pageChangeSeconds, rate);
    const int levelFrom = burstBlock + Player::blocksIn (levelFromSeconds, rate);
    const int levelTo = levelFrom + Player::blocksIn (levelForSeconds, rate);
    double sum = 0.0;

    for (int b = 0; b < levelTo; ++b)
    {
        if (pageChange && b == changeBlock)
            instance->automatePage ((page + 1) % 3);

        const auto& out = player.play (
            [&] (juce::AudioBuffer<float>& block)
            {
                if (b == burstBlock)
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = ch; i < hostBlock; i += 29)
                            block.setSample (ch, i, (i / 29) % 2 == 0 ? amplitude : -amplitude);
            });

        if (b > burstBlock && std::isnan (Player::peakOf (out)))
            outcome.finiteFromTheNextBlock = false;

        if (b >= levelFrom)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < hostBlock; ++i)
                    sum += (double) out.getSample (ch, i) * out.getSample (ch, i);
    }

    outcome.publishedValuesFinite = instance->publishedValuesFinite();
    outcome.levelDb = (float) (10.0 * std::log10 (sum / (2.0 * hostBlock * (levelTo - levelFrom)) + 1.0e-30));
    return outcome;
}

/** One row of the table: every amplitude on one page, and the over it is measured against. */
struct Row
{
    int page;
    bool pageChange;
    Outcome over;
    Outcome outcomes[numAmplitudes];

    juce::String where() const { return juce::String (pageNames[page]) + (pageChange ? " then a page change" : ""); }

    /** The level of each run against the over's, dB. */
    void print() const
    {
        std::printf ("%-26s over %6.2f dB", where().toRawUTF8(), over.levelDb);
        for (const auto& outcome : outcomes)
            std::printf ("  %+7.2f%s", outcome.levelDb - over.levelDb, outcome.finiteFromTheNextBlock ? "" : " NaN");
        std::printf ("\n");
    }
};

/** The table: every amplitude on every page, with and without a page change after the burst. */
inline std::vector<Row> burstTable (const hosted::Prepare& prepare)
{
    const auto pink = hosted::loopMaterial (hosted::Signal::pink, rate);
    std::vector<Row> rows;
    for (int page = 0; page < 3; ++page)
        for (const bool pageChange : { false, true })
        {
            Row row{ page, pageChange, play (prepare, pink, page, overAmplitude, pageChange), {} };
            for (int a = 0; a < numAmplitudes; ++a)
                row.outcomes[a] = play (prepare, pink, page, amplitudes[a], pageChange);
            rows.push_back (row);
        }
    return rows;
}
} // namespace charrel::garbageBursts
