#pragma once

#include "HostedInstance.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

/** Drive moves as a host sends them (new values at block boundaries, as automation arrives), and
    how far the output's peak rises above what the two ends of a move settle at. Shared by the
    processor tests and the test host that drives the built plug-in. Header only, JUCE only. */
namespace charrel::driveMoves
{
using hosted::hostBlock;
using hosted::Player;

enum class Kind
{
    step,    // one new value
    turn,    // a new value every block, evenly over turnSeconds
    wobble,  // a 4 Hz sine over the whole range for two cycles, then back to where it began
    restored // a session restored after preparation, before the first block
};

struct Move
{
    const char* name;
    Kind kind;
    float from, to;
};

constexpr Move moves[]{
    { "step 0 to 100", Kind::step, 0.0f, 100.0f },
    { "step 50 to 100", Kind::step, 50.0f, 100.0f },
    { "step 0 to 50", Kind::step, 0.0f, 50.0f },
    { "turn 0 to 100 in 100 ms", Kind::turn, 0.0f, 100.0f },
    { "4 Hz full-range wobble", Kind::wobble, 0.0f, 100.0f },
    { "restored 100 after preparing at 0", Kind::restored, 0.0f, 100.0f },
};

constexpr int numMoves = (int) std::size (moves);
using hosted::pageNames;

constexpr double settleSeconds = 1.0;  // played at the first Drive before a move
constexpr double windowSeconds = 0.3;  // the peak is taken until this long after the move
constexpr double settledSeconds = 2.0; // a steady Drive is taken as settled after this
constexpr double turnSeconds = 0.1;
constexpr double wobbleHz = 4.0;
constexpr int wobbleCycles = 2;

/** Blocks during which the host sends new values. */
inline int moveBlocks (const Move& move, double rate)
{
    switch (move.kind)
    {
        case Kind::turn:
            return Player::blocksIn (turnSeconds, rate);
        case Kind::wobble:
            return Player::blocksIn (wobbleCycles / wobbleHz, rate) + 1;
        case Kind::step:
        case Kind::restored:
            break;
    }
    return 1;
}

/** The Drive the host sends at block b of the move (b from 0). */
inline float driveAt (const Move& move, int b, double rate)
{
    const double t = (double) (b + 1) * hostBlock / rate;
    switch (move.kind)
    {
        case Kind::turn:
            return move.from + (move.to - move.from) * (float) juce::jmin (1.0, t / turnSeconds);
        case Kind::wobble:
            if (b == moveBlocks (move, rate) - 1)
                return move.from;
            return move.from
                   + (move.to - move.from) * 0.5f
                         * (1.0f - (float) std::cos (2.0 * juce::MathConstants<double>::pi * wobbleHz * t));
        case Kind::step:
        case Kind::restored:
            break;
    }
    return move.to;
}

/** The peak of the last half second after settledSeconds at a steady Drive. */
inline float settledPeak (const hosted::Prepare& prepare, const juce::AudioBuffer<float>& material, double rate,
                          int page, float drive)
{
    auto instance = prepare (rate, drive, page);
    if (instance == nullptr)
        return 0.0f;
    Player player (material, *instance);
    player.playFor (settledSeconds, rate);
    return player.playFor (0.5, rate);
}

/** The peak from the move's first block until windowSeconds after its last. */
inline float movePeak (const hosted::Prepare& prepare, const juce::AudioBuffer<float>& material, double rate, int page,
                       const Move& move)
{
    auto instance = prepare (rate, move.from, page);
    if (instance == nullptr)
        return 0.0f;
    Player player (material, *instance);

    if (move.kind == Kind::restored)
        instance->restoreDrive (move.to);
    else
        player.playFor (settleSeconds, rate);

    float peak = 0.0f;
    for (int b = 0; b < moveBlocks (move, rate); ++b)
    {
        if (move.kind != Kind::restored)
            instance->automateDrive (driveAt (move, b, rate));
        peak = juce::jmax (peak, Player::peakOf (player.play()));
    }
    return juce::jmax (peak, player.playFor (windowSeconds, rate));
}

/** The peaks a page settles at on the material, by Drive 0, 50 and 100. */
struct SettledPeaks
{
    float atDrive[3];

    float at (float drive) const { return atDrive[juce::jlimit (0, 2, juce::roundToInt (drive / 50.0f))]; }
};

inline SettledPeaks settledPeaks (const hosted::Prepare& prepare, const juce::AudioBuffer<float>& material, double rate,
                                  int page)
{
    return { { settledPeak (prepare, material, rate, page, 0.0f), settledPeak (prepare, material, rate, page, 50.0f),
               settledPeak (prepare, material, rate, page, 100.0f) } };
}

/** dB of the move's peak over the larger settled peak of its two ends. */
inline float overshootDb (const hosted::Prepare& prepare, const juce::AudioBuffer<float>& material, double rate,
                          int page, const Move& move, const SettledPeaks& settled)
{
    const float reference = juce::jmax (settled.at (move.from), settled.at (move.to));
    return 20.0f * std::log10 (movePeak (prepare, material, rate, page, move) / reference);
}

/** One row of the table: every move's overshoot on one page and signal. */
struct Row
{
    double rate;
    int page;
    hosted::Signal signal;
    float db[numMoves];

    void print() const
    {
        std::printf ("%6.0f %-6s %-5s", rate, pageNames[page], signal == hosted::Signal::sine ? "sine" : "pink");
        for (const float d : db)
            std::printf (" %+6.2f", d);
        std::printf ("\n");
    }
};

/** The table at one rate: every move on a sine and on pink noise, on every page. */
inline std::vector<Row> overshootTable (const hosted::Prepare& prepare, double rate)
{
    std::vector<Row> rows;
    for (const auto signal : { hosted::Signal::sine, hosted::Signal::pink })
    {
        const auto material = hosted::loopMaterial (signal, rate);
        for (int page = 0; page < 3; ++page)
        {
            const auto settled = settledPeaks (prepare, material, rate, page);
            Row row{ rate, page, signal, {} };
            for (int m = 0; m < numMoves; ++m)
                row.db[m] = overshootDb (prepare, material, rate, page, moves[m], settled);
            rows.push_back (row);
        }
    }
    return rows;
}
} // namespace charrel::driveMoves
