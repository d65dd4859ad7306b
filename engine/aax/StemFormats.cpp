/*
 * Ties each stem format code the host knows to a JUCE channel set through a shared position. One
 * switch holds the ordered list, and the table of codes is computed from it once, so a code's
 * channel count cannot differ from its set. A host code is turned into a position by searching
 * that table, and the position then selects the channel set, as
 * `ProcessorInstance::setStemFormats` does. Because the position is part of the code, inserting or
 * reordering cases changes the codes of the formats that move.
 */
#include "engine/aax/StemFormats.h"

#include <array>

namespace aax
{
namespace
{
using CT = juce::AudioChannelSet::ChannelType;

// The result is a set, so the order in the braces has no effect: JUCE orders the channels by their
// `ChannelType` value.
juce::AudioChannelSet withChannels (std::initializer_list<CT> channels)
{
    return juce::AudioChannelSet::channelSetWithChannels (juce::Array<CT> (channels));
}

// Layouts JUCE has no factory for: the bed of the smaller layout plus the height channels.
juce::AudioChannelSet create5point0point2()
{
    // Five bed channels and two heights make 7, so at position 18 the code is 18 * 65536 + 7 =
    // 1179655.
    return withChannels (
        { CT::left, CT::right, CT::centre, CT::leftSurround, CT::rightSurround, CT::topSideLeft, CT::topSideRight });
}

juce::AudioChannelSet create5point0point4()
{
    return withChannels ({ CT::left, CT::right, CT::centre, CT::leftSurround, CT::rightSurround, CT::topFrontLeft,
                           CT::topFrontRight, CT::topRearLeft, CT::topRearRight });
}

juce::AudioChannelSet create7point0point6()
{
    // The 7.x beds use the side and rear surround pairs, where the 5.x beds above use the single
    // `leftSurround` and `rightSurround` pair. 7 + 6 gives 13 channels.
    return withChannels ({ CT::left, CT::right, CT::centre, CT::leftSurroundSide, CT::rightSurroundSide,
                           CT::leftSurroundRear, CT::rightSurroundRear, CT::topFrontLeft, CT::topFrontRight,
                           CT::topSideLeft, CT::topSideRight, CT::topRearLeft, CT::topRearRight });
}

juce::AudioChannelSet create9point0point4()
{
    // Also 13 channels, like 7.0.6: only the position in the upper bits tells the two codes apart.
    return withChannels ({ CT::left, CT::right, CT::centre, CT::leftSurroundSide, CT::rightSurroundSide,
                           CT::leftSurroundRear, CT::rightSurroundRear, CT::wideLeft, CT::wideRight, CT::topFrontLeft,
                           CT::topFrontRight, CT::topRearLeft, CT::topRearRight });
}

juce::AudioChannelSet create9point1point4()
{
    return withChannels ({ CT::left, CT::right, CT::centre, CT::LFE, CT::leftSurroundSide, CT::rightSurroundSide,
                           CT::leftSurroundRear, CT::rightSurroundRear, CT::wideLeft, CT::wideRight, CT::topFrontLeft,
                           CT::topFrontRight, CT::topRearLeft, CT::topRearRight });
}

juce::AudioChannelSet create9point0point6()
{
    return withChannels ({ CT::left, CT::right, CT::centre, CT::leftSurroundSide, CT::rightSurroundSide,
                           CT::leftSurroundRear, CT::rightSurroundRear, CT::wideLeft, CT::wideRight, CT::topFrontLeft,
                           CT::topFrontRight, CT::topSideLeft, CT::topSideRight, CT::topRearLeft, CT::topRearRight });
}

// JUCE names ambisonic channels up to the fifth order; higher orders are plain channel counts.
juce::AudioChannelSet ambisonic (int order)
{
    constexpr int highestNamedOrder = 5;
    if (order <= highestNamedOrder)
        return juce::AudioChannelSet::ambisonic (order);
    // A full set of order n has (n + 1) squared channels: 49 for order 6 and 64 for order 7.
    return juce::AudioChannelSet::discreteChannels ((order + 1) * (order + 1));
}

// The list in its fixed order; a format's value is its position in the upper 16 bits and
// its channel count in the lower 16.
juce::AudioChannelSet channelSetForPosition (int position)
{
    using S = juce::AudioChannelSet;

    // Cases 0 to 33 must stay without gaps and match `numStemFormats`. A case added without
    // raising the constant stays out of the table, and a constant raised without a case yields an
    // entry with 0 channels.
    switch (position)
    {
        case 0:
            return S::mono();
        case 1:
            return S::stereo();
        case 2:
            return S::createLCR();
        case 3:
            return S::createLCRS();
        case 4:
            return S::quadraphonic();
        case 5:
            return S::create5point0();
        case 6:
            return S::create5point1();
        case 7:
            return S::create6point0();
        case 8:
            return S::create6point1();
        case 9:
            return S::create7point0SDDS();
        case 10:
            return S::create7point1SDDS();
        case 11:
            return S::create7point0();
        case 12:
            return S::create7point1();
        case 13:
            return S::create7point0point2();
        case 14:
            return S::create7point1point2();
        case 15:
            // Orders 1 to 3 sit here with 4, 9 and 16 channels; orders 4 to 7 come at positions 30
            // to 33, since moving them next to these would renumber the formats between.
            return ambisonic (1);
        case 16:
            return ambisonic (2);
        case 17:
            return ambisonic (3);
        case 18:
            return create5point0point2();
        case 19:
            return S::create5point1point2();
        case 20:
            return create5point0point4();
        case 21:
            return S::create5point1point4();
        case 22:
            return S::create7point0point4();
        case 23:
            return S::create7point1point4();
        case 24:
            return create7point0point6();
        case 25:
            return S::create7point1point6();
        case 26:
            return create9point0point4();
        case 27:
            return create9point1point4();
        case 28:
            return create9point0point6();
        case 29:
            return S::create9point1point6();
        case 30:
            return ambisonic (4);
        case 31:
            return ambisonic (5);
        case 32:
            return ambisonic (6);
        case 33:
            return ambisonic (7);
        default:
            return S::disabled();
    }
}

const std::array<AAX_EStemFormat, numStemFormats>& stemFormats()
{
    // Built on the first call, and C++ lets only one thread run the initialiser. Stereo at
    // position 1 becomes 1 * 65536 + 2 = 65538, and the last entry 33 * 65536 + 64 = 2162752.
    static const auto formats = []
    {
        std::array<AAX_EStemFormat, numStemFormats> list{};
        for (int i = 0; i < numStemFormats; ++i)
            list[size_t (i)] = (AAX_EStemFormat (i) << 16) | AAX_EStemFormat (channelSetForPosition (i).size());
        return list;
    }();
    return formats;
}
} // namespace

AAX_EStemFormat stemFormatAt (int position) noexcept
{
    // 0 can mean "no such position" because no entry has that value: even mono, at position 0, has
    // the code 1.
    return juce::isPositiveAndBelow (position, numStemFormats) ? stemFormats()[size_t (position)] : 0;
}

// A position outside the list gives the disabled set with no channels, so callers check for -1
// from `positionOfStemFormat` first.
juce::AudioChannelSet channelSetAt (int position) { return channelSetForPosition (position); }

int positionOfStemFormat (AAX_EStemFormat format) noexcept
{
    // The whole value has to match, so position 1 with a count of 3 (65539) is not found although
    // position 1 exists. Positions differ between entries, so at most one can match.
    const auto& formats = stemFormats();
    for (int i = 0; i < numStemFormats; ++i)
        if (formats[size_t (i)] == format)
            return i;
    return -1;
}
} // namespace aax
