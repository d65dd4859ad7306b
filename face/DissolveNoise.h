#pragma once

#include <juce_graphics/juce_graphics.h>

/** Fills a single-channel image with three octaves of smooth value noise on lattices of 7, 14 and
    28 cells (weights 1, 1/2, 1/4), normalised so that its darkest pixel is 0 and its brightest 255.
    The lattice values are the next (7+1)^2 + (14+1)^2 + (28+1)^2 = 1130 floats of `random`, drawn
    row by row, octave by octave. Does nothing for a null image. Message thread.
*/
void buildDissolveNoise (juce::Image& noise, juce::Random& random);
