#include "engine/KWeighting.h"
#include "engine/LoudnessModel.h"

#include <gtest/gtest.h>

#include <ebur128.h>

#include <cmath>
#include <vector>

namespace
{
enum class Signal
{
    sine1k,
    sine100,
    pink
};

std::vector<float> makeSignal (Signal signal, double rate, double seconds)
{
    std::vector<float> x ((size_t) (rate * seconds));

    if (signal == Signal::pink)
    {
        juce::Random random (908449);
        float p0 = 0.0f, p1 = 0.0f, p2 = 0.0f;

        for (auto& sample : x)
        {
            const float w = 2.0f * random.nextFloat() - 1.0f;
            p0 = 0.99765f * p0 + 0.099046f * w;
            p1 = 0.963f * p1 + 0.2965164f * w;
            p2 = 0.57f * p2 + 1.0526913f * w;
            sample = 0.05f * (p0 + p1 + p2 + 0.1848f * w);
        }

        return x;
    }

    const double f = signal == Signal::sine1k ? 1000.0 : 100.0;

    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * f * (double) i / rate));

    return x;
}

// The weighting's shelf is the Audio EQ Cookbook's high shelf at the standard's corner, gain and Q.
// It has the standard's shape at low frequencies and above 5 kHz but a gentler knee: about 0.26 dB
// less gain at 1 kHz. At the loudness model's analysis rates (11 to 24 kHz) libebur128 designs its
// pre-emphasis by prewarping, which moves its own response below the knee by up to 0.19 dB at
// 100 Hz. So steady low tones agree to 0.05 dB at the host rates and the rest within these margins.
double tolerance (Signal signal, bool atAnalysisRate)
{
    if (signal == Signal::sine100)
        return atAnalysisRate ? 0.25 : 0.05;

    if (signal == Signal::sine1k)
        return atAnalysisRate ? 0.45 : 0.3;

    return atAnalysisRate ? 0.35 : 0.15;
}

double referenceLoudness (const std::vector<float>& x, double rate)
{
    ebur128_state* state = ebur128_init (1, (unsigned long) rate, EBUR128_MODE_I);
    ebur128_add_frames_float (state, x.data(), x.size());
    double loudness = 0.0;
    ebur128_loudness_global (state, &loudness);
    ebur128_destroy (&state);
    return loudness;
}

struct WeightingCase
{
    double rate;
    Signal signal;
};

std::string caseName (const ::testing::TestParamInfo<WeightingCase>& test)
{
    const char* signalNames[]{ "sine1k", "sine100", "pink" };
    return std::string (signalNames[(int) test.param.signal]) + "_" + std::to_string ((int) test.param.rate);
}

class KWeightingAgainstLibebur128 : public ::testing::TestWithParam<WeightingCase>
{
};

TEST_P (KWeightingAgainstLibebur128, CalibrationFilters)
{
    const auto param = GetParam();
    const auto x = makeSignal (param.signal, param.rate, 6.0);
    juce::AudioBuffer<float> buffer (1, (int) x.size());
    buffer.copyFrom (0, 0, x.data(), (int) x.size());

    KWeighting weighting (param.rate);
    const float rms = weighting.measureKWeightedRms (buffer, 0, (int) x.size());
    EXPECT_NEAR (-0.691 + 20.0 * std::log10 (rms), referenceLoudness (x, param.rate), tolerance (param.signal, false));
}

TEST_P (KWeightingAgainstLibebur128, LoudnessModelFiltersAtTheirAnalysisRate)
{
    const auto param = GetParam();

    // The analysed samples alternate between the channels: mono runs at rate / 2, stereo at rate / 4.
    for (const int numChannels : { 1, 2 })
    {
        LoudnessModel model;
        model.prepare (0, 1.0f, 0.0f, 1.0f, 1.6f, param.rate, numChannels);
        const double analysisRate = param.rate / model.decimation / numChannels;
        const auto x = makeSignal (param.signal, analysisRate, 6.0);
        LoudnessModel::WeightingState state;
        double sum = 0.0;

        for (const float sample : x)
        {
            const double y = model.weight (sample, state);
            sum += y * y;
        }

        const double level = -0.691 + 10.0 * std::log10 (sum / (double) x.size());
        EXPECT_NEAR (level, referenceLoudness (x, analysisRate), tolerance (param.signal, true)) << analysisRate;
    }
}

INSTANTIATE_TEST_SUITE_P (
    SteadySignals, KWeightingAgainstLibebur128,
    ::testing::Values (WeightingCase{ 44100.0, Signal::sine1k }, WeightingCase{ 44100.0, Signal::sine100 },
                       WeightingCase{ 44100.0, Signal::pink }, WeightingCase{ 48000.0, Signal::sine1k },
                       WeightingCase{ 48000.0, Signal::sine100 }, WeightingCase{ 48000.0, Signal::pink }),
    caseName);
} // namespace
