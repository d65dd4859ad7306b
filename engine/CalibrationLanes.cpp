/*
 * Renders the make-up calibration's drive steps in groups, one drive per lane, and leaves one sum
 * of K-weighted squares for each step. The constructor copies the circuit's fixed numbers into a
 * Setup and measures each chunk's level once, as the level doesn't depend on the drive.
 * renderGroup then makes a GroupChunks for its drives and hands it, with the Setup and the signal,
 * to the renderer of the chosen width and curve, which asks it for each chunk's numbers. What
 * changes during a render lives in that GroupChunks and in local arrays, so concurrent groups
 * share just what they read.
 */
#include "engine/CalibrationLanes.h"

#include "engine/CalibrationLaneRender.h"
#include "engine/KWeighting.h"
#include "engine/PreampCircuit.h"

#include <algorithm>
#include <cmath>

namespace
{
using calibrationLanes::ChunkParameters;
using calibrationLanes::maximumLanes;

#if CHARREL_HAS_LANES
// The four-lane build's side of GroupRender: its vector type, its load, its running sums and the
// form its head samples take.
struct FourLanes
{
    using Vector = lanes::Float4;

    static inline Vector load (const float* p) noexcept { return lanes::load (p); }

    struct Sums
    {
        // Two doubles fit a register, so low sums lanes 0 and 1 and high sums lanes 2 and 3.
        __m128d low = _mm_setzero_pd(), high = _mm_setzero_pd();

        inline void add (Vector y) noexcept
        {
            // _mm_cvtps_pd widens just the lower two floats, so movehl first brings the upper two
            // down. Squaring after widening keeps each square exact, as a float's 24-bit
            // significand squared fits a double's 53 bits.
            const __m128d a = _mm_cvtps_pd (y.v), b = _mm_cvtps_pd (_mm_movehl_ps (y.v, y.v));
            low = _mm_add_pd (low, _mm_mul_pd (a, a));
            high = _mm_add_pd (high, _mm_mul_pd (b, b));
        }

        void store (double* sums) const noexcept
        {
            _mm_storeu_pd (sums, low);
            _mm_storeu_pd (sums + 2, high);
        }
    };

    template <typename Curve>
    static inline Vector headAntiAliased (Vector u, Vector p, Vector au, Vector ap) noexcept
    {
        // Four lanes are already the form the head asks for, so it takes the ordinary path.
        return calibrationLanes::antiAliasedLanes<Vector, Curve> (u, p, au, ap);
    }
};

template <typename Curve>
void renderFourLanes (const calibrationLanes::Setup& setup, const float* signal, calibrationLanes::ChunkSource& source,
                      double* sums) noexcept
{
    calibrationLanes::GroupRender<FourLanes, Curve>::run (setup, signal, source, sums);
}
#endif

// Each chunk's numbers for a group of drives, worked out per lane as PreampCircuit::processChunk
// works them out for its one drive.
class GroupChunks final : public calibrationLanes::ChunkSource
{
public:
    // Each lane gets its own copy of channel 0, because updateChannelCoefficients writes into the
    // channel it is given while the circuit itself is shared and const.
    GroupChunks (const PreampCircuit& c, const float* driveOfLane, const std::vector<float>& levels) noexcept
        : circuit (c), chunkLevels (levels)
    {
        for (int k = 0; k < maximumLanes; ++k)
        {
            drive[k] = driveOfLane[k];
            channel[k] = circuit.channels[0];
        }
    }

    // Not repeatable: thermalState carries over from one chunk to the next, so a skipped, repeated
    // or reordered call would change the numbers of the chunks after it.
    void parametersFor (int firstSample, int numSamples, ChunkParameters& p) noexcept override
    {
        const auto& voicing = circuit.voicing;
        const double fs = circuit.sampleRate;
        // Levels are stored one per chunk from sample 0, so with chunks of 512 samples firstSample
        // 1024 reads entry 2.
        const float level = chunkLevels[(size_t) (firstSample / circuit.chunkSize)];
        // An RMS of 0.1 gives 0.4; from 0.25 upwards it stays at 1.
        const float programmeLevel = juce::jlimit (0.0f, 1.0f, 4.0f * level);

        for (int k = 0; k < maximumLanes; ++k)
        {
            const auto settings = PreampCircuit::settingsForDrive (voicing, drive[k]);
            const float g = settings.shapedDrive;
            p.shapedDrive[k] = g;
            p.gridDepth[k] = settings.gridDepth;
            p.slewLimit[k] = settings.slewLimit;
            p.slewFloor[k] = -settings.slewLimit;
            p.inputGain[k] = settings.inputGain;
            // Read before the thermal state moves below, so the output scale follows the state the
            // previous chunk left, while the filter coefficients further down use the updated one.
            p.outputScale[k] = PreampCircuit::outputScaleFor (voicing, thermalState[k]);

            if (voicing.thermalSag > 0.0f)
            {
                const float target = g * programmeLevel;
                // The state rises with a time constant of 1.5 seconds and falls with one of 4.
                const double tau = target > thermalState[k] ? 1.5 : 4.0;
                // Taken from this chunk's own length, so a short last chunk moves the state less.
                // 480 samples at 48 kHz are 0.01 s; rising, decay is about 0.9934 and the state
                // covers some 0.66 % of the gap.
                const float decay = (float) std::exp (-((double) numSamples / fs) / tau);
                thermalState[k] += (1.0f - decay) * (target - thermalState[k]);
            }
            else
            {
                thermalState[k] = 0.0f;
            }

            auto& c = channel[k];
            EqualiserDesigns designs; // designed afresh, as every chunk's drive and level move
            PreampCircuit::updateChannelCoefficients (voicing, fs, thermalState[k], drive[k], programmeLevel, c,
                                                      designs, nullptr);
            p.inputHighPass[k] = c.inputHighPass.stepGain();
            p.dcBlocker[k] = c.dcBlocker.stepGain();
            p.outputHighPass[k] = c.outputHighPass.stepGain();
            p.outputLowPass[k] = c.outputLowPass.stepGain();

            const Biquad* sections[2]{ &c.presence, &c.air };
            // Indexed by section, coefficient, then lane, so that one coefficient's values for the
            // whole group lie side by side.
            float (*into[2])[maximumLanes]{ p.presence, p.air };

            for (int b = 0; b < 2; ++b)
            {
                into[b][0][k] = sections[b]->b0;
                into[b][1][k] = sections[b]->b1;
                into[b][2][k] = sections[b]->b2;
                into[b][3][k] = sections[b]->a1;
                into[b][4][k] = sections[b]->a2;
            }
        }
    }

private:
    const PreampCircuit& circuit;
    const std::vector<float>& chunkLevels;
    float drive[maximumLanes]{};
    // Starts at zero for each group, so a group's result doesn't depend on which groups ran before
    // it.
    float thermalState[maximumLanes]{};
    CircuitChannel channel[maximumLanes];
};
} // namespace

namespace calibrationLanes
{
void rareFourLaneOutputs (const float* u, const float* p, const float* au, const float* ap, float* out) noexcept
{
#if CHARREL_HAS_LANES
    for (int k = 0; k < maximumLanes; k += 4)
        lanes::store (out + k, antiAliasedLanes<lanes::Float4, RareCurve> (lanes::load (u + k), lanes::load (p + k),
                                                                           lanes::load (au + k), lanes::load (ap + k)));
#else
    for (int k = 0; k < maximumLanes; ++k)
        out[k] = antiAliasedFrom<RareCurve> (u[k], p[k], au[k], ap[k]);
#endif
}
} // namespace calibrationLanes

int CalibrationLanes::widestLanes() noexcept
{
#if CHARREL_HAS_WIDE_LANES
    // The macro tells that the eight-lane code was built; this asks whether the processor can run
    // it.
    if (wideLanes::available)
        return 8;
#endif
    return CHARREL_HAS_LANES ? 4 : 0;
}

CalibrationLanes::CalibrationLanes (const PreampCircuit& c, const float* testSignal, int numSamples, int measureStart,
                                    int laneWidth)
    : circuit (c), signal (testSignal), width (laneWidth)
{
    const auto& voicing = circuit.voicing;
    const auto& channel = circuit.channels[0];

    setup.oversampler = OversamplerDesign::get();
    setup.kind = circuit.kind;
    setup.numSamples = numSamples;
    setup.chunkSize = circuit.chunkSize;
    setup.measureStart = measureStart;
    setup.withGrid = voicing.gridAmount > 0.0f;
    setup.withInterStage = voicing.interStageHighPassHz > 0.0f;
    setup.withSlew = voicing.slewBase > 0.0f;
    setup.withPresence = voicing.presenceDb > 0.0f;
    setup.withAir = voicing.airDb > 0.0f;
    // Channel 0 and the grid numbers are copied as they stand, so later changes to the circuit
    // don't reach this Setup.
    setup.biasFollow = channel.biasCoefficient;
    setup.biasAmount = voicing.biasAmount;
    setup.gridThreshold = circuit.gridThreshold;
    setup.gridCharge = circuit.gridCharge;
    setup.gridDecay = circuit.gridDecay;
    setup.gridCeiling = circuit.gridCeiling;
    setup.interStageStepGain = channel.interStageHighPass.stepGain();
    setup.interStageGain = PreampCircuit::interStageGain;
    setup.fourLaneHead = width == 8;

    const KWeighting weighting (circuit.sampleRate);
    const Biquad* sections[2]{ &weighting.shelf, &weighting.highPass };
    float* into[2]{ setup.shelf, setup.highPass };

    for (int b = 0; b < 2; ++b)
    {
        into[b][0] = sections[b]->b0;
        into[b][1] = sections[b]->b1;
        into[b][2] = sections[b]->b2;
        into[b][3] = sections[b]->a1;
        into[b][4] = sections[b]->a2;
    }

    // The circuit's programme level of each chunk: the input's RMS, summed in double.
    for (int start = 0; start < numSamples; start += setup.chunkSize)
    {
        // The last chunk may be shorter: 1000 samples in chunks of 512 give 512 and 488, and the
        // mean divides by the real count.
        const int n = std::min (setup.chunkSize, numSamples - start);
        double sum = 0.0;

        for (int i = start; i < start + n; ++i)
            sum += (double) signal[i] * (double) signal[i];

        // With 0 as the first argument, std::max also turns a NaN level into 0.
        chunkLevels.push_back (std::max (0.0f, (float) std::sqrt (sum / n)));
    }
}

// Rounds up, so a part-filled last group counts: 33 steps in eights would make 5 groups.
int CalibrationLanes::getNumGroups() const noexcept { return (PreampCircuit::makeupTableSize + width - 1) / width; }

void CalibrationLanes::renderGroup (int group, double* sums) const noexcept
{
    // The table's steps spread the drive evenly from 0 to 1, both ends included.
    constexpr int lastStep = PreampCircuit::makeupTableSize - 1;
    const int first = group * width;
    float drive[maximumLanes]{};

    // Lanes past the table repeat its last drive.
    for (int k = 0; k < maximumLanes; ++k)
        drive[k] = (float) std::min (first + k, lastStep) / (float) lastStep;

    GroupChunks chunks (circuit, drive, chunkLevels);
    // Sized for the widest group, whatever the width; the copy below takes the lanes in use.
    double laneSums[maximumLanes]{};

#if CHARREL_HAS_WIDE_LANES
    if (width == 8)
        calibrationLanes::renderEightLanes (setup, signal, chunks, laneSums);
#endif

#if CHARREL_HAS_LANES
    if (width == 4)
    {
        if (circuit.kind == 0)
            renderFourLanes<RareCurve> (setup, signal, chunks, laneSums);
        else if (circuit.kind == 1)
            renderFourLanes<MediumCurve> (setup, signal, chunks, laneSums);
        else
            renderFourLanes<WellCurve> (setup, signal, chunks, laneSums);
    }
#endif

    // Leaves out the repeated lanes, which would otherwise write past the table's end. Groups
    // write separate ranges of sums, so threads can share the array.
    for (int k = 0; k < width && first + k <= lastStep; ++k)
        sums[first + k] = laneSums[k];
}
