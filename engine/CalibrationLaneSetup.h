#pragma once

#include "engine/OversamplerDesign.h"
#include "engine/WideLanes.h"

/** What the lane renderer of the make-up calibration reads: the circuit's fixed numbers for one
    calibration, and each chunk's per-drive numbers, which the caller works out one lane at a time
    exactly as the circuit does. Plain data shared by the four- and eight-lane builds.
*/
namespace calibrationLanes
{
constexpr int maximumLanes = 8;

struct Setup
{
    OversamplerDesign oversampler;
    int kind = 0; // 0 Rare, 1 Medium, 2 Well
    int numSamples = 0, chunkSize = 0;
    int measureStart = 0; // the K-weighted sum takes the samples from here to the end

    bool withGrid = false, withInterStage = false, withSlew = false, withPresence = false, withAir = false;

    float biasFollow = 0.0f, biasAmount = 0.0f;
    float gridThreshold = 0.0f, gridCharge = 0.0f, gridDecay = 0.0f, gridCeiling = 0.0f;
    float interStageStepGain = 0.0f, interStageGain = 0.0f;

    /** K-weighting: b0, b1, b2, a1, a2 of the shelf and of the high-pass. */
    float shelf[5]{}, highPass[5]{};

    /** Whether the 2x samples a chunk's kernel would run through its four-lane and one-sample
        forms (the first few where eight-lane groups are taken from the end) need those forms here:
        the eight-lane log1p is another build of it. */
    bool fourLaneHead = false;
};

/** One chunk's numbers, lane k for drive k of the group (lanes past the group's drives repeat
    its last one). Trivially constructible, so that no constructor of it is compiled for AVX2. */
struct ChunkParameters
{
    alignas (32) float inputGain[maximumLanes];
    alignas (32) float inputHighPass[maximumLanes]; // the one-poles' step factors
    alignas (32) float shapedDrive[maximumLanes];
    alignas (32) float gridDepth[maximumLanes];
    alignas (32) float slewLimit[maximumLanes], slewFloor[maximumLanes]; // limit and -limit
    alignas (32) float outputScale[maximumLanes];
    alignas (32) float dcBlocker[maximumLanes], outputHighPass[maximumLanes], outputLowPass[maximumLanes];
    alignas (32) float presence[5][maximumLanes], air[5][maximumLanes]; // b0, b1, b2, a1, a2
};

/** Gives the lane renderer each chunk's numbers, in order (message thread or a helper thread). */
class ChunkSource
{
public:
    virtual ~ChunkSource() = default;

    /** Fills p for the chunk of numSamples samples from firstSample; called once per chunk, in order. */
    virtual void parametersFor (int firstSample, int numSamples, ChunkParameters& p) noexcept = 0;
};

/** The anti-aliased outputs of eight lanes (memory of maximumLanes floats each) as the four-lane
    form computes them, for Rare (whose log1p the eight-lane form takes from another build). */
void rareFourLaneOutputs (const float* u, const float* p, const float* au, const float* ap, float* out) noexcept;

#if CHARREL_HAS_WIDE_LANES
/** The eight-lane render (see CalibrationLaneRender.h); only where wideLanes::available. */
void renderEightLanes (const Setup& setup, const float* signal, ChunkSource& source, double* sums) noexcept;
#endif
} // namespace calibrationLanes
