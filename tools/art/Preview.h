#pragma once

#include <juce_core/juce_core.h>

/** Pictures of the face for people to judge the art by, made from the files the set holds.

    Each page is composed from its layers as the face's painter lays them at rest (the page
    drawing, the mouth frame for the Drive setting, the eyes with their pupils, the still smoke,
    the knob inserts and the logo), and once more while playing, with the glowing layers up.
    A contact sheet shows every layer on its own.
*/
namespace Preview
{
/** Writes the preview pictures into docs/art/ under `root` from root's art/ and common/art/; false if anything failed.
 */
bool writeAll (const juce::File& root);
} // namespace Preview
