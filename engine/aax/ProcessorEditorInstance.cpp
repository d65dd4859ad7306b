#include "engine/aax/ProcessorEditorInstance.h"

#include "engine/aax/LiveObjects.h"
#include "engine/aax/ProcessorInstance.h"

namespace aax
{
ProcessorEditorInstance::ProcessorEditorInstance (std::unique_ptr<juce::AudioProcessorEditor> editorToOwn)
    : editor (std::move (editorToOwn))
{
    ++liveObjects;
}

ProcessorEditorInstance::~ProcessorEditorInstance()
{
    // The editor's destructor tells its processor, which therefore must still exist.
    editor.reset();
    --liveObjects;
}

std::int32_t ProcessorEditorInstance::getWidth() const { return editor->getWidth(); }

std::int32_t ProcessorEditorInstance::getHeight() const { return editor->getHeight(); }

EditorInstance* ProcessorEditorInstance::create (PluginInstance& instance)
{
    auto* processor = static_cast<ProcessorInstance&> (instance).getProcessor();
    // One editor at a time: the processor keeps a pointer to the one it made.
    if (processor == nullptr || !processor->hasEditor() || processor->getActiveEditor() != nullptr)
        return nullptr;

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    if (editor == nullptr)
        return nullptr;
    return new ProcessorEditorInstance (std::move (editor));
}
} // namespace aax
