#pragma once

// Helpers for painting components headlessly and checking the pixels they produce.

#include "TestPaths.h"
#include "common/PngFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace qrvtest
{
/** Paints `component` (and its children) into a new image filled with `background` first. */
inline juce::Image paintToImage (juce::Component& component, juce::Colour background = juce::Colours::black)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()),
                       true);
    juce::Graphics g (image);
    g.fillAll (background);
    component.paintEntireComponent (g, true);
    return image;
}

/** An image of the given size filled with `background`. */
inline juce::Image blankImage (int width, int height, juce::Colour background = juce::Colours::black)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);
    return image;
}

/** `colour` composited over an opaque `background`, as a source-over blend. */
inline juce::Colour over (juce::Colour background, juce::Colour colour) { return background.overlaidWith (colour); }

/** `colour` covering a fraction `coverage` of a pixel on an opaque `background`. */
inline juce::Colour covering (juce::Colour background, juce::Colour colour, float coverage)
{
    return background.overlaidWith (colour.withMultipliedAlpha (coverage));
}

/** Largest difference of any channel, alpha included. */
inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::max (
        { std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
          std::abs ((int) a.getBlue() - (int) b.getBlue()), std::abs ((int) a.getAlpha() - (int) b.getAlpha()) });
}

inline juce::String describe (juce::Colour c) { return "0x" + c.toDisplayString (true); }

/** The pixel at (x, y) matches `expected` within `tolerance` per channel. */
inline testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected,
                                         int tolerance = 2)
{
    if (! image.getBounds().contains (x, y))
        return testing::AssertionFailure() << "(" << x << ", " << y << ") lies outside the image";

    const auto actual = image.getPixelAt (x, y);
    if (channelDistance (actual, expected) <= tolerance)
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << describe (actual) << ", expected "
                                       << describe (expected) << " within " << tolerance;
}

/** Some pixel within `radius` pixels of the one containing point p matches `expected`
    (for thin anti-aliased strokes, whose fully covered pixel may sit next to the exact point). */
inline testing::AssertionResult pixelNear (const juce::Image& image, juce::Point<float> p, juce::Colour expected,
                                           int tolerance, int radius = 1)
{
    const int px = (int) std::floor (p.x);
    const int py = (int) std::floor (p.y);
    int best = 1000;
    juce::Colour bestColour;

    for (int y = py - radius; y <= py + radius; ++y)
        for (int x = px - radius; x <= px + radius; ++x)
            if (image.getBounds().contains (x, y))
            {
                const auto c = image.getPixelAt (x, y);
                if (const int d = channelDistance (c, expected); d < best)
                {
                    best = d;
                    bestColour = c;
                }
            }

    if (best <= tolerance)
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << "no pixel near (" << p.x << ", " << p.y << ") matches " << describe (expected)
                                       << " within " << tolerance << "; closest is " << describe (bestColour);
}

/** Both images hold exactly the same pixels (within `tolerance`) inside `area`. */
inline testing::AssertionResult sameRegion (const juce::Image& actual, const juce::Image& expected,
                                            juce::Rectangle<int> area, int tolerance = 0)
{
    area = area.getIntersection (actual.getBounds()).getIntersection (expected.getBounds());
    int mismatches = 0;
    juce::String first;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (channelDistance (actual.getPixelAt (x, y), expected.getPixelAt (x, y)) > tolerance)
            {
                if (mismatches++ == 0)
                    first = "(" + juce::String (x) + ", " + juce::String (y) + "): "
                            + describe (actual.getPixelAt (x, y)) + " vs " + describe (expected.getPixelAt (x, y));
            }

    if (mismatches == 0)
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << mismatches << " pixels differ in " << area.toString() << ", first at "
                                       << first;
}

/** Number of pixels in `area` that differ from `colour` by more than `tolerance`. */
inline int countPixelsUnlike (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour,
                              int tolerance = 0)
{
    area = area.getIntersection (image.getBounds());
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (channelDistance (image.getPixelAt (x, y), colour) > tolerance)
                ++count;
    return count;
}

/** How red a pixel is beyond grey: red minus the larger of green and blue (0 for greys). */
inline int redness (juce::Colour c)
{
    return std::max (0, (int) c.getRed() - std::max ((int) c.getGreen(), (int) c.getBlue()));
}

/** Number of pixels in `area` with a redness above `threshold`. */
inline int countReddish (const juce::Image& image, juce::Rectangle<int> area, int threshold = 8)
{
    area = area.getIntersection (image.getBounds());
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (redness (image.getPixelAt (x, y)) > threshold)
                ++count;
    return count;
}

/** Redness-weighted mean y (pixel centres) of column x between rows y0 and y1 (exclusive);
    -1 when nothing red is there. Finds where a red stroke crosses a column. */
inline float rednessCentroid (const juce::Image& image, int x, int y0, int y1)
{
    double sum = 0.0, weighted = 0.0;
    for (int y = std::max (0, y0); y < std::min (y1, image.getHeight()); ++y)
    {
        const double w = redness (image.getPixelAt (x, y));
        sum += w;
        weighted += w * ((double) y + 0.5);
    }
    return sum > 0.0 ? (float) (weighted / sum) : -1.0f;
}

/** Writes the image as <QRV_TEST_OUTPUT_DIR>/editor-components/<name>.png for people to look at. */
inline void saveForInspection (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File (QRV_TEST_OUTPUT_DIR).getChildFile ("editor-components");
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    ASSERT_TRUE (pngfile::write (image, file)) << file.getFullPathName();
}

/** paintToImage(), with the picture also saved for inspection as `name`. */
inline juce::Image paintForInspection (juce::Component& component, const juce::String& name,
                                       juce::Colour background = juce::Colours::black)
{
    auto image = paintToImage (component, background);
    saveForInspection (image, name);
    return image;
}

/** A mouse event at local position (x, y) of `component`, from the main mouse source. */
inline juce::MouseEvent mouseEventAt (juce::Component& component, float x, float y,
                                      juce::ModifierKeys mods = juce::ModifierKeys())
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, { x, y }, now, 1,
                             false);
}
/** The release, at local position (x, y) of `component`, of a press that began `heldMs` earlier. */
inline juce::MouseEvent mouseUpAfter (juce::Component& component, float x, float y, int heldMs)
{
    const auto now = juce::Time::getCurrentTime();
    const auto pressed = now - juce::RelativeTime::milliseconds (heldMs);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, { x, y }, pressed, 1,
                             false);
}
} // namespace qrvtest
