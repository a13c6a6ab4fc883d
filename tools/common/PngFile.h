#pragma once

#include <juce_graphics/juce_graphics.h>

/** Writing a picture for people to look at: the tools' plots and screenshots, the tests' images. */
namespace pngfile
{
/** Writes `image` to `file` as PNG, replacing any file already there; false when the file cannot
    be opened or the image not encoded. */
inline bool write (const juce::Image& image, const juce::File& file)
{
    (void) file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}
} // namespace pngfile
