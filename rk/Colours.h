#pragma once

#include <juce_graphics/juce_graphics.h>

/** The framework's palette: constant after load, readable from any thread. */
namespace rk::colours
{
/** The dark ground: editor and panel fills, text on highlighted items, outlines. */
inline const juce::Colour ink{ 0xff1f1d1b };
/** Faces of buttons, combo boxes and menus; the body of a vector knob. */
inline const juce::Colour coal{ 0xff2a2724 };
/** Outlines and borders; a disabled knob's track; an unlit lamp. */
inline const juce::Colour rule{ 0xff4a453f };
/** Text; a slider's thumb. */
inline const juce::Colour cream{ 0xfff2e9dc };
/** Secondary and dimmed text; a disabled knob's value arc. */
inline const juce::Colour muted{ 0xff9a918a };
/** Value arcs and bars, pressed buttons, menu highlights, the focus ring. */
inline const juce::Colour accent{ 0xffff7a3d };
/** A knob's track; the about panel's top strip. */
inline const juce::Colour rust{ 0xff8a4a2a };
/** A lamp in state 2. */
inline const juce::Colour green{ 0xff7ed07e };
/** A lamp in state 1. */
inline const juce::Colour amber{ 0xffffc857 };
} // namespace rk::colours
