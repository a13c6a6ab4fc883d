// Zoom: the whole 900 x 580 layout drawn at 75 to 200 %, chosen from the panel's menu, remembered
// per user in a settings file (never in the host state), with the host's content scale on top.

#include "editor/Palette.h"
#include "editor/ZoomSetting.h"
#include "state/UserFolder.h"
#include "support/EditorTestSupport.h"
#include "support/ImageChecks.h"

#include <cmath>
#include <cstring>

using namespace qrvtest;

namespace
{
/** The 2 x 2 pixel average of `image`, for comparing a 200 % picture with a 100 % one. */
juce::Image halved (const juce::Image& image)
{
    // Integer halving turns 1800 x 1160 into 900 x 580. Each output pixel is the integer mean of
    // the red, green and blue of its 2 x 2 source block. Alpha is not averaged: the three-value
    // Colour constructor makes the result opaque.
    juce::Image out (juce::Image::ARGB, image.getWidth() / 2, image.getHeight() / 2, true);
    for (int y = 0; y < out.getHeight(); ++y)
        for (int x = 0; x < out.getWidth(); ++x)
        {
            int r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                {
                    const auto c = image.getPixelAt (2 * x + dx, 2 * y + dy);
                    r += c.getRed();
                    g += c.getGreen();
                    b += c.getBlue();
                }
            out.setPixelAt (x, y, juce::Colour ((juce::uint8) (r / 4), (juce::uint8) (g / 4), (juce::uint8) (b / 4)));
        }
    return out;
}

// The host's saved state as bytes, compared whole before and after a zoom change.
juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}
} // namespace

class EditorZoom : public EditorTest
{
protected:
    // Asks ZoomSetting on every call, so the tests follow wherever the default location points.
    juce::File settingsFile() const { return ZoomSetting::getDefaultFile(); }
};

TEST_F (EditorZoom, SettingsFileLivesBesideThePresetFolder)
{
    // The settings file is Editor.settings in the user folder, which is also the preset folder's
    // parent. It must lie under the fixture's home folder.
    EXPECT_EQ (settingsFile(), UserFolder::get().getChildFile ("Editor.settings"));
    EXPECT_EQ (settingsFile().getParentDirectory(), PresetManager::getDefaultPresetFolder().getParentDirectory());
    EXPECT_TRUE (settingsFile().isAChildOf (home.folder)) << "tests keep to their own home folder";
}

TEST_F (EditorZoom, OpensAt100PercentWithoutASettingsFile)
{
    ASSERT_FALSE (settingsFile().exists());
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getZoom(), 100);
    EXPECT_EQ (editor->getWidth(), 900);
    EXPECT_EQ (editor->getHeight(), 580);
    EXPECT_FALSE (settingsFile().exists()) << "opening writes nothing";
}

TEST_F (EditorZoom, EachZoomScalesTheWholeLayoutWithoutMovingAnything)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);

    // getBounds must stay at the 100 % layout for every zoom. getBoundsInParent applies each
    // child's transform, and must equal those bounds scaled and rounded outward. At 75 %, the
    // drive knob at (34, 388, 150, 104) becomes (25.5, 291, 112.5, 78), whose smallest container
    // is (25, 291, 113, 78).
    std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> atHundred;
    for (auto* child : editor->getChildren())
        atHundred.emplace_back (child, child->getBounds());

    // Editor width and height are 900 and 580 times zoom / 100; for example, 75 % gives 675 x 435.
    const std::tuple<int, int, int> zooms[] = {
        { 75, 675, 435 }, { 125, 1125, 725 }, { 150, 1350, 870 }, { 200, 1800, 1160 }, { 100, 900, 580 },
    };
    for (const auto& [zoom, width, height] : zooms)
    {
        editor->setZoom (zoom);
        EXPECT_EQ (editor->getZoom(), zoom);
        EXPECT_EQ (editor->getWidth(), width) << zoom;
        EXPECT_EQ (editor->getHeight(), height) << zoom;

        const float scale = (float) zoom / 100.0f;
        for (const auto& [child, bounds] : atHundred)
        {
            EXPECT_EQ (child->getBounds(), bounds) << "not re-laid out: " << child->getTitle();
            const auto shown = child->getBoundsInParent();
            EXPECT_EQ (
                shown,
                bounds.toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer())
                << zoom << " " << child->getTitle();
            EXPECT_TRUE (editor->getLocalBounds().contains (shown)) << "not clipped: " << child->getTitle();
        }
    }

    // Only the five choices.
    for (int invalid : { 0, 50, 101, 175, 250, -100 })
    {
        editor->setZoom (invalid);
        EXPECT_EQ (editor->getZoom(), 100) << invalid;
    }
}

TEST_F (EditorZoom, At200PercentTheEditorPaintsTheSamePictureTwiceAsLarge)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    // A drive of 6 and one refresh put content into the curve and displays, so the two pictures
    // have detail to compare.
    set ("drive", 6.0f); // some curve, some band
    editor->refresh (juce::Time::getMillisecondCounter());

    const auto small = paintToImage (*editor);
    editor->setZoom (200);
    const auto large = paintToImage (*editor);
    ASSERT_EQ (large.getWidth(), 1800);
    ASSERT_EQ (large.getHeight(), 1160);
    saveForInspection (large, "editor-200");

    // Averaged back down, the large picture matches the small one except at the edges of
    // antialiased strokes and glyphs.
    const auto down = halved (large);
    int far = 0;
    double sum = 0.0;
    for (int y = 0; y < 580; ++y)
        for (int x = 0; x < 900; ++x)
        {
            // halved writes opaque colours, so the small picture's pixel is made opaque too before
            // comparing.
            const int d = channelDistance (down.getPixelAt (x, y), small.getPixelAt (x, y).withAlpha (1.0f));
            sum += d;
            far += d > 64 ? 1 : 0;
        }
    EXPECT_LT (sum / (900.0 * 580.0), 2.0) << "mean channel difference";
    EXPECT_LT (far, 900 * 580 / 200) << "pixels far apart";

    // Controls sit where the small picture has them, scaled: the lit power button's ring, the
    // selected oversampling segment, a knob's value box.
    EXPECT_GT (redness (large.getPixelAt (2 * 862, 2 * 30 + 5)), 60) << "power ring top";
    EXPECT_TRUE (pixelIs (large, 2 * 709, 2 * 40, Palette::accentRed, 8)) << "4X segment";
    EXPECT_TRUE (pixelIs (large, 2 * (34 + 40), 2 * (388 + 94), juce::Colour (0xff111111), 4)) << "drive value box";
}

TEST_F (EditorZoom, TheChoiceSurvivesANewEditorAndStaysOutOfTheHostState)
{
    const auto stateBefore = stateOf (processor);
    {
        // Setting the zoom stores it in the file by default. The editor is destroyed at the
        // closing brace, before the file is checked.
        auto editor = openEditor();
        ASSERT_NE (editor, nullptr);
        editor->setZoom (150);
    }
    ASSERT_TRUE (settingsFile().existsAsFile());

    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getZoom(), 150);
    EXPECT_EQ (editor->getWidth(), 1350);

    const auto stateAfter = stateOf (processor);
    EXPECT_EQ (stateAfter, stateBefore) << "the host state does not change with the zoom";
    // The host state is byte-for-byte unchanged, and contains no "zoom" text.
    EXPECT_FALSE (stateAfter.toString().containsIgnoreCase ("zoom"));

    // A host state restored later does not touch it either.
    processor.setStateInformation (stateBefore.getData(), (int) stateBefore.getSize());
    EXPECT_EQ (editor->getZoom(), 150);
    EXPECT_EQ (ZoomSetting::load (settingsFile()), 150);

    // A choice that is not remembered leaves the file as it was.
    editor->setZoom (75, false);
    EXPECT_EQ (ZoomSetting::load (settingsFile()), 150);
}

TEST_F (EditorZoom, AMissingOrDamagedSettingsFileMeans100Percent)
{
    const auto file = settingsFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    // zoom=N is read when N is one of the five choices, with spaces and CR around it allowed and
    // other key lines ignored. Everything else reads as 100: an empty file, a missing value,
    // numbers not offered (300, -100, 20), other notations (1e2, 0150), words and other formats.
    // std::strlen sets the byte count, so a string with a zero byte is written only up to that
    // byte.
    const std::pair<const char*, int> contents[] = {
        { "zoom=200\n", 200 },          { "zoom=125", 125 },  { " zoom = 75 \r\n", 75 },
        { "other=1\nzoom=150\n", 150 }, { "", 100 },          { "zoom=", 100 },
        { "zoom=300\n", 100 },          { "zoom=-100", 100 }, { "zoom=1e2", 100 },
        { "zoom=0150", 100 },           { "zoom=abc", 100 },  { "<?xml zoom=200", 100 },
        { "\xff\xfe\x00z", 100 },       { "zoom=20", 100 },
    };
    for (const auto& [text, expected] : contents)
    {
        ASSERT_TRUE (file.replaceWithData (text, std::strlen (text)));
        auto editor = openEditor();
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getZoom(), expected) << juce::String (text).quoted();
        // 900 * expected / 100, which is 9 * expected.
        EXPECT_EQ (editor->getWidth(), 9 * expected) << juce::String (text).quoted();
    }

    // Random bytes, a large file, a folder in its place.
    juce::MemoryBlock noise (3000);
    // The seed is fixed at 5, so the 3000 noise bytes are the same on every run.
    juce::Random (5).fillBitsRandomly (noise.getData(), noise.getSize());
    ASSERT_TRUE (file.replaceWithData (noise.getData(), noise.getSize()));
    EXPECT_EQ (ZoomSetting::load (file), 100);
    // A valid first line followed by 5000 '#' characters still reads as 100.
    ASSERT_TRUE (file.replaceWithText (juce::String ("zoom=200\n") + juce::String::repeatedString ("#", 5000)));
    EXPECT_EQ (ZoomSetting::load (file), 100);
    ASSERT_TRUE (file.deleteFile());
    // With a folder in the file's place nothing can be written. The editor still opens at 100 and
    // applies the new zoom without failing, and the folder is left as it was.
    ASSERT_TRUE (file.createDirectory());
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getZoom(), 100);
    editor->setZoom (200); // cannot be stored: still applied, no complaint
    EXPECT_EQ (editor->getZoom(), 200);
    EXPECT_TRUE (file.isDirectory());
}

TEST_F (EditorZoom, PanelMenuOffersTheFiveZoomsWithTheCurrentOneTicked)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    editor->setZoom (125);

    std::vector<std::pair<int, bool>> items;
    // The menu is kept in a named variable because the iterator only refers to it. Section headers
    // are skipped, so the remaining items' ids are the five percentages, and only 125 is ticked.
    const auto menu = editor->createZoomMenu(); // the iterator only refers to it
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSectionHeader)
            items.emplace_back (it.getItem().itemID, it.getItem().isTicked);
    const std::vector<std::pair<int, bool>> expected{
        { 75, false }, { 100, false }, { 125, true }, { 150, false }, { 200, false }
    };
    EXPECT_EQ (items, expected);
}

TEST_F (EditorZoom, HostContentScaleAppliesOnTopAndAWindowFollowsTheSize)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    editor->setZoom (150);

    // What a host's content scale does through the framework.
    editor->setScaleFactor (2.0f);
    EXPECT_EQ (editor->getWidth(), 1350);
    EXPECT_EQ (editor->getBoundsInParent(), juce::Rectangle<int> (0, 0, 2700, 1740));
    editor->setZoom (100);
    EXPECT_EQ (editor->getBoundsInParent(), juce::Rectangle<int> (0, 0, 1800, 1160));
    editor->setScaleFactor (1.0f);

    // A window that holds the editor, as the Standalone's does, takes its new size.
    juce::DocumentWindow window ("QRV-HMX07", juce::Colours::black, 0, false);
    window.setContentNonOwned (editor.get(), true);
    const auto frame = window.getBounds().getWidth() - 900;
    editor->setZoom (200);
    EXPECT_EQ (window.getContentComponent()->getBounds().getWidth(), 1800);
    EXPECT_EQ (window.getWidth(), 1800 + frame);
    EXPECT_EQ (window.getContentComponent()->getHeight(), 1160);
    window.clearContentComponent();
}
