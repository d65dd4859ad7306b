#pragma once

#include "engine/aax/EditorInstance.h"
#include "engine/aax/PluginInstance.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace aax
{
/** The library's editor instance: the processor's own editor, owned until the host deletes it.
    Message thread only. */
class ProcessorEditorInstance final : public EditorInstance
{
public:
    explicit ProcessorEditorInstance (std::unique_ptr<juce::AudioProcessorEditor> editorToOwn);
    ~ProcessorEditorInstance() override;

    std::int32_t getWidth() const override;
    std::int32_t getHeight() const override;

    /** The editor creation procedure (aax::CreateEditorProc). */
    static EditorInstance* create (PluginInstance& instance);

private:
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorEditorInstance)
};
} // namespace aax
