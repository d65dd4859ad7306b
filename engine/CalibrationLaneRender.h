#pragma once

#include "engine/CalibrationLaneSetup.h"
#include "engine/Kernels.h"
#include "engine/OversamplerLanes.h"

/** The make-up calibration's render of one group of drives, one drive per lane: the test signal
    through channel 0 of the circuit without its gain stage, chunk by chunk from a reset state, and
    the K-weighted sum of squares of the output. Each lane does the one-channel circuit's arithmetic
    (PreampCircuit::processChunk and what it calls, and KWeighting), with the kernel's recurrences
    (bias envelope, inter-stage high-pass, slew limiter) stepped one sample at a time where the
    circuit runs them four samples at a time. Included by the four-lane and the eight-lane build only; everything here
   is a template on the lane operations `Ops`, so each build has its own copy:

        Ops::Vector                     the lane type
        Ops::load (const float*)        a Vector from maximumLanes floats (the first lanes of them)
        Ops::Sums                       double sums per lane: add (Vector) adds its squares, store (double*)
        Ops::headAntiAliased<Curve>     the anti-aliased output as the four-lane form gives it
*/
namespace calibrationLanes
{
template <typename V, typename Curve>
inline V antiAliasedLanes (V u, V p, V au, V ap) noexcept
{
    // As antiAliasedBlock's lane loop: each lane takes the midpoint or the mean.
    const auto near = lanes::absolute (u - p) < lanes::constant<V> (antiAliasMinimumDelta);

    if (!lanes::anyOf (near))
        return Curve::mean (u, p, au, ap);

    if (lanes::allOf (near))
        return Curve::f ((u + p) / lanes::constant<V> (2.0f));

    return antiAliasedFrom<Curve> (u, p, au, ap);
}

template <typename Ops, typename Curve>
struct GroupRender
{
    using V = typename Ops::Vector;

    struct BiquadState
    {
        V z1{}, z2{};
    };

    struct State
    {
        OversamplerLanes<V> oversampler;
        V inputHighPass{}, envelope{}, charge{};
        V stage1Input{}, stage1Auxiliary{}, stage2Input{}, stage2Auxiliary{};
        V interStage{}, slewLast{};
        V dcBlocker{}, outputHighPass{}, outputLowPass{};
        BiquadState presence, air, shelf, highPass;
    };

    // One chunk's numbers in lanes, and the calibration's.
    struct Lanes
    {
        V inputGain, inputHighPass, shapedDrive, gridDepth, slewLimit, slewFloor, outputScale;
        V dcBlocker, outputHighPass, outputLowPass;
        V presence[5], air[5];
        V biasFollow, biasAmount, gridThreshold, gridCharge, gridDecay, gridCeiling;
        V interStageStepGain, interStageGain;
        V shelf[5], highPass[5];
    };

    static inline V splat (float x) noexcept { return lanes::constant<V> (x); }

    static inline V lowPass (V x, V& s, V gain) noexcept
    {
        const V v = (x - s) * gain;
        const V lp = v + s;
        s = lp + v;
        return lp;
    }

    static inline V biquad (V x, BiquadState& z, const V (&k)[5]) noexcept
    {
        const V y = k[0] * x + z.z1;
        z.z1 = k[1] * x - k[3] * y + z.z2;
        z.z2 = k[2] * x - k[4] * y;
        return y;
    }

    template <bool head>
    static inline V antiAliased (V u, V p, V au, V ap) noexcept
    {
        if constexpr (head)
            return Ops::template headAntiAliased<Curve> (u, p, au, ap);
        else
            return antiAliasedLanes<V, Curve> (u, p, au, ap);
    }

    // One 2x sample through the kernel (PreampCircuit::processKernelSegment).
    template <bool head>
    static inline V kernel (const Setup& setup, const Lanes& k, State& s, V x) noexcept
    {
        const V magnitude = lanes::absolute (x);
        s.envelope = s.envelope + (magnitude - s.envelope) * k.biasFollow;

        if (setup.withGrid)
        {
            const V d = magnitude - k.gridThreshold;
            const V raised = s.charge + (d - s.charge) * k.gridCharge;
            s.charge = lanes::select (s.charge < d, raised, s.charge);
            s.charge = s.charge * k.gridDecay;
            s.charge = lanes::select (s.charge < k.gridCeiling, s.charge, k.gridCeiling);
        }

        const V shift = s.envelope / (s.envelope + splat (1.0f)) * k.biasAmount * k.shapedDrive;
        V u = x + shift;

        // Without grid blocking the charge stays 0, and subtracting 0 times the depth changes nothing.
        if (setup.withGrid)
            u = u - s.charge * k.gridDepth;

        const V au = Curve::auxiliary (u);
        V y = antiAliased<head> (u, s.stage1Input, au, s.stage1Auxiliary);
        s.stage1Input = u;
        s.stage1Auxiliary = au;

        if (setup.withInterStage)
            y = y - lowPass (y, s.interStage, k.interStageStepGain);

        const V u2 = k.interStageGain * y + splat (0.5f) * shift;
        const V au2 = Curve::auxiliary (u2);
        y = antiAliased<head> (u2, s.stage2Input, au2, s.stage2Auxiliary);
        s.stage2Input = u2;
        s.stage2Auxiliary = au2;

        if (setup.withSlew)
        {
            const V step = y - s.slewLast;
            const V belowUpper = lanes::select (k.slewLimit < step, k.slewLimit, step);
            const V limited = lanes::select (belowUpper < k.slewFloor, k.slewFloor, belowUpper);
            s.slewLast = s.slewLast + limited;
            y = s.slewLast;
        }

        return y;
    }

    // Host samples [from, to) of a chunk whose first sample is the signal's sample `start`.
    template <bool head>
    static void samples (const Setup& setup, const Lanes& k, State& s, typename Ops::Sums& sums, const float* signal,
                         int start, int from, int to) noexcept
    {
        const OversamplerDesign& o = setup.oversampler;

        for (int i = from; i < to; ++i)
        {
            // Input stage.
            const V u = k.inputGain * splat (signal[start + i]);
            const V x = u - lowPass (u, s.inputHighPass, k.inputHighPass);

            // The kernel at the 2x rate.
            V even, odd;
            s.oversampler.upsample (o, x, even, odd);
            even = kernel<head> (setup, k, s, even);
            odd = kernel<head> (setup, k, s, odd);
            V y = s.oversampler.downsample (o, even, odd);

            if (o.withDelay)
                y = s.oversampler.delay (o, y);

            // Output stage, without hiss.
            y = k.outputScale * y;
            y = y - lowPass (y, s.dcBlocker, k.dcBlocker);
            y = y - lowPass (y, s.outputHighPass, k.outputHighPass);

            if (setup.withPresence)
                y = biquad (y, s.presence, k.presence);

            if (setup.withAir)
                y = biquad (y, s.air, k.air);

            y = lowPass (y, s.outputLowPass, k.outputLowPass);

            // The K-weighted measurement, its filters starting cold at measureStart.
            if (start + i >= setup.measureStart)
                sums.add (biquad (biquad (y, s.shelf, k.shelf), s.highPass, k.highPass));
        }
    }

    /** Renders the group and stores each lane's sum of K-weighted squares in sums (maximumLanes). */
    static void run (const Setup& setup, const float* signal, ChunkSource& source, double* sums) noexcept
    {
        State s{};
        s.stage1Auxiliary = s.stage2Auxiliary = Curve::auxiliary (splat (0.0f)); // of the reset memories' input
        typename Ops::Sums total{};
        ChunkParameters p;
        Lanes k{};

        k.biasFollow = splat (setup.biasFollow);
        k.biasAmount = splat (setup.biasAmount);
        k.gridThreshold = splat (setup.gridThreshold);
        k.gridCharge = splat (setup.gridCharge);
        k.gridDecay = splat (setup.gridDecay);
        k.gridCeiling = splat (setup.gridCeiling);
        k.interStageStepGain = splat (setup.interStageStepGain);
        k.interStageGain = splat (setup.interStageGain);

        for (int j = 0; j < 5; ++j)
        {
            k.shelf[j] = splat (setup.shelf[j]);
            k.highPass[j] = splat (setup.highPass[j]);
        }

        for (int start = 0; start < setup.numSamples; start += setup.chunkSize)
        {
            const int n = setup.numSamples - start < setup.chunkSize ? setup.numSamples - start : setup.chunkSize;
            source.parametersFor (start, n, p);

            k.inputGain = Ops::load (p.inputGain);
            k.inputHighPass = Ops::load (p.inputHighPass);
            k.shapedDrive = Ops::load (p.shapedDrive);
            k.gridDepth = Ops::load (p.gridDepth);
            k.slewLimit = Ops::load (p.slewLimit);
            k.slewFloor = Ops::load (p.slewFloor);
            k.outputScale = Ops::load (p.outputScale);
            k.dcBlocker = Ops::load (p.dcBlocker);
            k.outputHighPass = Ops::load (p.outputHighPass);
            k.outputLowPass = Ops::load (p.outputLowPass);

            for (int j = 0; j < 5; ++j)
            {
                k.presence[j] = Ops::load (p.presence[j]);
                k.air[j] = Ops::load (p.air[j]);
            }

            // The circuit's kernel takes eight-lane groups from the end of the chunk's 2n samples,
            // so the first 2 (n % 4) take the four-lane forms: host samples below n % 4.
            const int head = setup.fourLaneHead ? n % 4 : 0;
            samples<true> (setup, k, s, total, signal, start, 0, head);
            samples<false> (setup, k, s, total, signal, start, head, n);
            s.oversampler.snap (setup.oversampler);
        }

        total.store (sums);
    }
};
} // namespace calibrationLanes
