#pragma once

#include <cstdint>

namespace aax
{
/** The editor of one plug-in instance as the host holds it: made by the editor creation
    procedure (aax::CreateEditorProc, handed over as aax::procCreateEditor) and deleted by the
    host before the instance. Host's main thread only. */
class EditorInstance
{
public:
    virtual ~EditorInstance() = default;

    /** The editor's current width in pixels. */
    virtual std::int32_t getWidth() const = 0;

    /** The editor's current height in pixels. */
    virtual std::int32_t getHeight() const = 0;
};
} // namespace aax
