// Reference figures and signals for the real-host tests, computed offline next to what a host
// does with the plug-in:
//
//   charrel_host_reference latency
//       the latency in samples of the 2x oversampler design the circuits use
//   charrel_host_reference dry IN.wav OUT.wav
//       IN passed through that oversampler's up- and down-sampling filters alone (the dry signal
//       the plug-in blends in), in blocks of 512 samples from a fresh filter state
//   charrel_host_reference render IN.wav OUT.wav DRIVE BLEND PAGE
//       IN processed by a fresh plug-in instance at 48 kHz in blocks of 512 samples with the
//       given plain parameter values (Drive and Blend in percent, Page 0, 1 or 2)
//   charrel_host_reference state DRIVE BLEND PAGE
//       prints the plug-in's saved state with those values, in the text form JUCE's LV2 wrapper
//       stores it under its "StateString" property (juce::MemoryBlock::toBase64Encoding)
//   charrel_host_reference values STATE
//       decodes a saved state in that text form (JUCE's standalone holder keeps the same text in
//       its settings file) and prints the parameter values it holds, one "ID VALUE" line each, as
//       the XML inside JUCE's binary wrapper has them; exits 2 when it is not a "STATE" tree
//
// WAV files are 32-bit float. Exits 0 on success, 2 on bad arguments or unreadable files.

#include "engine/CharrelProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <iostream>
#include <memory>

namespace
{
constexpr int blockSize = 512;
constexpr double renderRate = 48000.0;

std::unique_ptr<juce::dsp::Oversampling<float>> makeOversampler (int numChannels)
{
    return std::make_unique<juce::dsp::Oversampling<float>> (
        (size_t) numChannels, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
}

bool readWav (const juce::String& path, juce::AudioBuffer<float>& samples, double& rate)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::FileInputStream (juce::File (path)), true));
    if (reader == nullptr || reader->numChannels == 0 || reader->lengthInSamples <= 0)
        return false;
    samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    rate = reader->sampleRate;
    return reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
}

bool writeWav (const juce::String& path, const juce::AudioBuffer<float>& samples, double rate)
{
    const juce::File file (path);
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, (unsigned int) samples.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns the stream now
    return writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
}

void setPlainValue (CharrelProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

int printLatency()
{
    auto oversampler = makeOversampler (2);
    oversampler->initProcessing ((size_t) blockSize);
    std::cout << juce::roundToInt (oversampler->getLatencyInSamples()) << "\n";
    return 0;
}

int writeDry (const juce::String& inPath, const juce::String& outPath)
{
    juce::AudioBuffer<float> samples;
    double rate = 0.0;
    if (!readWav (inPath, samples, rate))
        return 2;

    // The plug-in flushes denormals in its block calls; so does its reference.
    const juce::ScopedNoDenormals noDenormals;
    auto oversampler = makeOversampler (samples.getNumChannels());
    oversampler->initProcessing ((size_t) blockSize);
    for (int start = 0; start < samples.getNumSamples(); start += blockSize)
    {
        const int length = juce::jmin (blockSize, samples.getNumSamples() - start);
        juce::dsp::AudioBlock<float> block (samples.getArrayOfWritePointers(), (size_t) samples.getNumChannels(),
                                            (size_t) start, (size_t) length);
        oversampler->processSamplesUp (block);
        oversampler->processSamplesDown (block);
    }
    return writeWav (outPath, samples, rate) ? 0 : 2;
}

int writeRender (const juce::String& inPath, const juce::String& outPath, float drive, float blend, float page)
{
    juce::AudioBuffer<float> samples;
    double rate = 0.0;
    if (!readWav (inPath, samples, rate) || samples.getNumChannels() != 2)
        return 2;

    CharrelProcessor processor;
    setPlainValue (processor, "drive", drive);
    setPlainValue (processor, "blend", blend);
    setPlainValue (processor, "page", page);
    processor.prepareToPlay (renderRate, blockSize);

    juce::MidiBuffer midi;
    for (int start = 0; start < samples.getNumSamples(); start += blockSize)
    {
        const int length = juce::jmin (blockSize, samples.getNumSamples() - start);
        juce::AudioBuffer<float> block (samples.getArrayOfWritePointers(), 2, start, length);
        processor.processBlock (block, midi);
    }
    return writeWav (outPath, samples, renderRate) ? 0 : 2;
}

int printState (float drive, float blend, float page)
{
    CharrelProcessor processor;
    setPlainValue (processor, "drive", drive);
    setPlainValue (processor, "blend", blend);
    setPlainValue (processor, "page", page);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    std::cout << state.toBase64Encoding() << "\n";
    return 0;
}

int printValues (const juce::String& text)
{
    juce::MemoryBlock state;
    if (!state.fromBase64Encoding (text) || state.getSize() == 0)
        return 2;
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    if (xml == nullptr || !xml->hasTagName ("STATE"))
        return 2;
    for (auto* parameter : xml->getChildWithTagNameIterator ("PARAM"))
        std::cout << parameter->getStringAttribute ("id") << " " << parameter->getStringAttribute ("value") << "\n";
    return 0;
}

int usage()
{
    std::cerr << "usage: charrel_host_reference latency | dry IN OUT | render IN OUT DRIVE BLEND PAGE"
                 " | state DRIVE BLEND PAGE | values STATE\n";
    return 2;
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::StringArray args (argv + 1, argc - 1);
    const auto command = args[0];

    if (command == "latency" && args.size() == 1)
        return printLatency();
    if (command == "dry" && args.size() == 3)
        return writeDry (args[1], args[2]);
    if (command == "render" && args.size() == 6)
        return writeRender (args[1], args[2], args[3].getFloatValue(), args[4].getFloatValue(),
                            args[5].getFloatValue());
    if (command == "state" && args.size() == 4)
        return printState (args[1].getFloatValue(), args[2].getFloatValue(), args[3].getFloatValue());
    if (command == "values" && args.size() == 2)
        return printValues (args[1]);
    return usage();
}
