/*
 * Exercises a plug-in instance through the same function pointers a host uses. Before each test
 * the fixture registers the plug-in with a recording collection, takes the creation and render
 * procedures from the one recorded effect, and creates an instance; afterwards it destroys the
 * instance and checks that the library can be unloaded. The tests cover stem formats, bypass
 * delay, rendering without preparation and editor creation. Setting a new stem format discards an
 * earlier preparation, so a test that needs a prepared instance sets the format first.
 */
#include "LoadedPlugin.h"
#include "RecordingHost.h"

#include "engine/aax/EditorInstance.h"
#include "engine/aax/PluginInstance.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr std::uint32_t monoStem = 0x00000001;
constexpr std::uint32_t stereoStem = 0x00010002;

// The creation procedures and the render procedure as a host gets them from a registration.
class Instance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (plugin.handle, nullptr);
        ASSERT_EQ (plugin.registerPlugin (&collection), aax::resultSuccess);
        ASSERT_EQ (collection.effects.size(), 1u);
        const auto& effect = *collection.effects.front();
        ASSERT_FALSE (effect.addedComponents.empty());

        // The effect records these two under another type, so they are cast back to their real
        // signatures before being called.
        createProcessor = reinterpret_cast<aax::CreateProcessorProc> (effect.processorProc);
        createEditor = reinterpret_cast<aax::CreateEditorProc> (effect.editorProc);
        render = effect.addedComponents.front()->renderProc;
        ASSERT_NE (createProcessor, nullptr);
        ASSERT_NE (createEditor, nullptr);
        ASSERT_NE (render, nullptr);

        instance.reset (createProcessor());
        ASSERT_NE (instance, nullptr);
    }

    void TearDown() override
    {
        // Has to come first, since a living instance makes the library answer busy.
        instance.reset();
        EXPECT_EQ (plugin.canUnloadNow(), aax::resultSuccess);
    }

    // Renders `input` (channels of equal length) in blocks of `blockSize`, as the host does.
    std::vector<std::vector<float>> renderInBlocks (const std::vector<std::vector<float>>& input, int blockSize,
                                                    bool bypassed)
    {
        const auto numChannels = input.size();
        const auto length = int (input.front().size());
        std::vector<std::vector<float>> output (numChannels, std::vector<float> (size_t (length), 0.0f));

        for (int start = 0; start < length; start += blockSize)
        {
            // The last block may be shorter: 1000 samples in blocks of 256 end with one of 232.
            const std::int32_t numSamples = std::min (blockSize, length - start);
            std::vector<const float*> ins;
            std::vector<float*> outs;
            for (size_t ch = 0; ch < numChannels; ++ch)
            {
                ins.push_back (input[ch].data() + start);
                outs.push_back (output[ch].data() + start);
            }
            const std::int32_t bypass = bypassed ? 1 : 0;
            void* privateData = instance.get();
            // The context holds addresses of these locals rather than their values, so they must
            // stay alive until render returns.
            aax::RenderContext context{ ins.data(), outs.data(), &numSamples, &bypass, &privateData };
            aax::RenderContext* const contexts[]{ &context };
            // The contexts are passed as a begin and end pointer, here a range of one.
            render (contexts, contexts + 1);
        }
        return output;
    }

    LoadedPlugin& plugin = LoadedPlugin::get();
    RecordingCollection collection;
    aax::CreateProcessorProc createProcessor = nullptr;
    aax::CreateEditorProc createEditor = nullptr;
    aax::NativeRenderProc render = nullptr;
    std::unique_ptr<aax::PluginInstance> instance;
};

// Sine waves of amplitude 0.5, the second channel at twice the frequency of the first, so swapped
// channels would not compare equal.
std::vector<std::vector<float>> testSignal (int numChannels, int length)
{
    std::vector<std::vector<float>> signal (size_t (numChannels), std::vector<float> (size_t (length), 0.0f));
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < length; ++i)
            signal[size_t (ch)][size_t (i)] = 0.5f * std::sin (0.01f * float (i) * float (ch + 1));
    return signal;
}
} // namespace

TEST_F (Instance, IsAnAaxWrappedProcessorThatBlocksUnloading)
{
    EXPECT_EQ (instance->getWrapperType(), std::int32_t (juce::AudioProcessor::wrapperType_AAX));
    EXPECT_EQ (plugin.canUnloadNow(), aax::resultBusy);
}

TEST_F (Instance, AcceptsOnlyTheOfferedStemPairs)
{
    EXPECT_EQ (instance->setStemFormats (monoStem, monoStem), aax::resultSuccess);
    EXPECT_EQ (instance->setStemFormats (stereoStem, stereoStem), aax::resultSuccess);
    EXPECT_EQ (instance->setStemFormats (monoStem, stereoStem), aax::resultUnsupported);
    EXPECT_EQ (instance->setStemFormats (stereoStem, monoStem), aax::resultUnsupported);
    EXPECT_EQ (instance->setStemFormats (0x7fff0003, 0x7fff0003), aax::resultUnsupported);
}

// A bypassed instance passes its input delayed by the latency it reports, from a fresh delay line
// after each preparation: first in the prepared block size, then in blocks longer than that (the
// first of which prepares it again inside the render call).
TEST_F (Instance, BypassedRenderPassesTheInputDelayedByTheLatency)
{
    const struct
    {
        std::uint32_t stem;
        int numChannels;
    } cases[]{ { monoStem, 1 }, { stereoStem, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.numChannels);
        ASSERT_EQ (instance->setStemFormats (c.stem, c.stem), aax::resultSuccess);
        instance->prepare (48000.0, 256);
        const auto input = testSignal (c.numChannels, 4096);

        for (const int blockSize : { 256, 1024 })
        {
            SCOPED_TRACE (blockSize);
            const auto output = renderInBlocks (input, blockSize, true);
            // Read after rendering, because a block longer than the prepared size prepares the
            // instance again during the render.
            const auto latency = size_t (instance->getLatencySamples());
            // Keeps at least one delayed input sample in the comparison, which would otherwise
            // expect silence throughout.
            ASSERT_LT (latency, input.front().size());

            // With a latency of 64, say, outputs 0 to 63 must be zero and output 100 must equal
            // input 36.
            for (size_t ch = 0; ch < output.size(); ++ch)
                for (size_t i = 0; i < output[ch].size(); ++i)
                    ASSERT_FLOAT_EQ (output[ch][i], i >= latency ? input[ch][i - latency] : 0.0f)
                        << "channel " << ch << " sample " << i << ", latency " << latency;
        }
    }
}

TEST_F (Instance, UnpreparedRenderLeavesTheInputAlone)
{
    const auto input = testSignal (2, 512);
    // No preparation has happened yet, so the input must come back unchanged and undelayed even
    // though bypass is off.
    EXPECT_EQ (renderInBlocks (input, 512, false), input);

    // A new layout undoes the preparation, whose buffers were made for the old one.
    instance->prepare (48000.0, 512);
    ASSERT_EQ (instance->setStemFormats (monoStem, monoStem), aax::resultSuccess);
    const auto mono = testSignal (1, 512);
    EXPECT_EQ (renderInBlocks (mono, 512, true), mono);
}

TEST_F (Instance, GivesOneEditorAtATime)
{
    std::unique_ptr<aax::EditorInstance> editor (createEditor (*instance));
    ASSERT_NE (editor, nullptr);
    EXPECT_GT (editor->getWidth(), 0);
    EXPECT_GT (editor->getHeight(), 0);
    EXPECT_EQ (createEditor (*instance), nullptr);

    // The old editor must go before the next call: in the reset below, createEditor runs before
    // the held pointer is replaced, so a live editor would make it return null.
    editor.reset();
    editor.reset (createEditor (*instance));
    EXPECT_NE (editor, nullptr);
}
