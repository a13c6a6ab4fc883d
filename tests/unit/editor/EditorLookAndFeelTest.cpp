// Embedded fonts, the look-and-feel's knob, combo box and menu, and the emblem, checked at the
// pixels their geometry and colours fix. Components are painted headlessly into images.

#include "editor/Emblem.h"
#include "editor/EmbeddedFonts.h"
#include "editor/Palette.h"
#include "editor/QRVLookAndFeel.h"
#include "support/ImageChecks.h"

#include <cmath>

#include <gtest/gtest.h>

using namespace qrvtest;

namespace
{
class EditorLookAndFeel : public testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
};

// A fake resource table: entries made from the given (file name, bytes) pairs.
struct FakeResources
{
    struct Entry
    {
        juce::String resourceName, fileName;
        juce::MemoryBlock data;
        bool hasData = true;
    };

    std::vector<Entry> entries;
    std::vector<const char*> names;

    void add (const juce::String& fileName, juce::MemoryBlock data, bool hasData = true)
    {
        entries.push_back ({ "res" + juce::String ((int) entries.size()), fileName, std::move (data), hasData });
    }

    BinaryResourceTable table()
    {
        names.clear();
        for (auto& e : entries)
            names.push_back (e.resourceName.toRawUTF8());

        BinaryResourceTable t;
        t.numResources = (int) names.size();
        t.resourceNames = names.data();
        t.getOriginalFilename = [this] (const char* name) -> const char*
        {
            for (auto& e : entries)
                if (e.resourceName == name)
                    return e.fileName.toRawUTF8();
            return nullptr;
        };
        t.getNamedResource = [this] (const char* name, int& numBytes) -> const char*
        {
            for (auto& e : entries)
                if (e.resourceName == name && e.hasData)
                {
                    numBytes = (int) e.data.getSize();
                    return static_cast<const char*> (e.data.getData());
                }
            numBytes = 0;
            return nullptr;
        };
        return t;
    }
};

juce::MemoryBlock embeddedBytesOf (const char* fileName)
{
    const auto& table = getEmbeddedResourceTable();
    for (int i = 0; i < table.numResources; ++i)
        if (juce::String (table.getOriginalFilename (table.resourceNames[i])) == fileName)
        {
            int size = 0;
            const char* data = table.getNamedResource (table.resourceNames[i], size);
            return { data, (size_t) size };
        }
    return {};
}

constexpr float pi = juce::MathConstants<float>::pi;

/** How much of `ink` covers every pixel of `area` drawn on `background`: the largest coverage
    found, or -1 when some pixel is not a blend of the two (each channel within 3 of it). Text
    11 px high covers no pixel whole, so its colour shows in the blends of its edges. */
float inkCoverage (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background, juce::Colour ink)
{
    const int bg[] = { background.getRed(), background.getGreen(), background.getBlue() };
    const int fg[] = { ink.getRed(), ink.getGreen(), ink.getBlue() };
    int widest = 0; // the channel that tells the coverage best
    for (int c = 1; c < 3; ++c)
        if (std::abs (fg[c] - bg[c]) > std::abs (fg[widest] - bg[widest]))
            widest = c;

    float largest = 0.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            const int p[] = { pixel.getRed(), pixel.getGreen(), pixel.getBlue() };
            const float coverage = (float) (p[widest] - bg[widest]) / (float) (fg[widest] - bg[widest]);
            if (coverage < -0.02f || coverage > 1.02f)
                return -1.0f;
            for (int c = 0; c < 3; ++c)
                if (std::abs ((float) bg[c] + coverage * (float) (fg[c] - bg[c]) - (float) p[c]) > 3.0f)
                    return -1.0f;
            largest = std::max (largest, coverage);
        }
    return largest;
}
} // namespace

TEST_F (EditorLookAndFeel, EmbeddedTypefacesAreTheBundledFonts)
{
    const auto& faces = getEmbeddedTypefaces();
    ASSERT_NE (faces.cinzel, nullptr);
    ASSERT_NE (faces.bebasNeue, nullptr);
    EXPECT_EQ (faces.cinzel->getName(), "Cinzel");
    EXPECT_EQ (faces.cinzel->getStyle(), "Regular");
    EXPECT_EQ (faces.bebasNeue->getName(), "Bebas Neue");
    EXPECT_EQ (faces.bebasNeue->getStyle(), "Regular");
    EXPECT_EQ (&getEmbeddedTypefaces(), &faces) << "one record per module";

    EXPECT_EQ (embeddedBytesOf ("Cinzel-Regular.ttf").getSize(), 76640u);
    EXPECT_EQ (embeddedBytesOf ("BebasNeue-Regular.ttf").getSize(), 57676u);

    const auto font = makeFont (faces.bebasNeue, 13.0f, "Regular");
    EXPECT_EQ (font.getTypefacePtr(), faces.bebasNeue);
    EXPECT_FLOAT_EQ (font.getHeight(), 13.0f);
}

TEST_F (EditorLookAndFeel, EmbeddedFacesCoverEveryCharacterTheEditorDraws)
{
    // With every glyph in the embedded face, no text ever falls back to a system font, so the
    // editor looks the same on a machine without any fonts installed.
    const auto& faces = getEmbeddedTypefaces();
    ASSERT_NE (faces.cinzel, nullptr);
    ASSERT_NE (faces.bebasNeue, nullptr);

    const auto checkCoverage = [] (const juce::Typeface& face, const juce::String& characters)
    {
        for (auto c : characters)
            EXPECT_TRUE (face.getNominalGlyphForCodepoint (c).has_value())
                << face.getName() << " lacks '" << juce::String::charToString (c) << "'";
    };
    checkCoverage (*faces.cinzel, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -_.()'&:");
    checkCoverage (*faces.bebasNeue, "0123456789.+-xs%kdB FLR");
}

TEST_F (EditorLookAndFeel, TypefaceIsFoundByExactOriginalFileName)
{
    FakeResources res;
    res.add ("notes.txt", juce::MemoryBlock ("hello", 5));
    res.add ("Cinzel-Regular.ttf", embeddedBytesOf ("Cinzel-Regular.ttf"));
    const auto table = res.table();

    const auto face = loadTypefaceFromResource ("Cinzel-Regular.ttf", table);
    ASSERT_NE (face, nullptr) << "the match is not the first resource";
    EXPECT_EQ (face->getName(), "Cinzel");

    EXPECT_EQ (loadTypefaceFromResource ("cinzel-regular.ttf", table), nullptr) << "case-sensitive";
    EXPECT_EQ (loadTypefaceFromResource ("Cinzel-Regular", table), nullptr);
    EXPECT_EQ (loadTypefaceFromResource ("BebasNeue-Regular.ttf", table), nullptr);
}

TEST_F (EditorLookAndFeel, MissingEmptyOrBrokenFontResourceGivesNoTypeface)
{
    FakeResources res;
    res.add ("Empty.ttf", {}, false);
    res.add ("Zero.ttf", juce::MemoryBlock());
    res.add ("Garbage.ttf", juce::MemoryBlock ("definitely not a font file", 26));
    const auto table = res.table();

    EXPECT_EQ (loadTypefaceFromResource ("Empty.ttf", table), nullptr);
    EXPECT_EQ (loadTypefaceFromResource ("Zero.ttf", table), nullptr);
    EXPECT_EQ (loadTypefaceFromResource ("Garbage.ttf", table), nullptr);
    EXPECT_EQ (loadTypefaceFromResource ("Cinzel-Regular.ttf", table), nullptr);
    EXPECT_EQ (loadTypefaceFromResource ("Cinzel-Regular.ttf", BinaryResourceTable{}), nullptr);
}

TEST_F (EditorLookAndFeel, MissingTypefaceFallsBackToDefaultSansSerifAndStillDraws)
{
    FakeResources none;
    const auto missing = loadTypefaceFromResource ("Cinzel-Regular.ttf", none.table());
    ASSERT_EQ (missing, nullptr);

    for (const juce::String style : { "Regular", "Bold" })
    {
        const auto font = makeFont (missing, 11.0f, style);
        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
        EXPECT_EQ (font.getTypefaceStyle(), style);
        EXPECT_FLOAT_EQ (font.getHeight(), 11.0f);

        auto image = blankImage (120, 30);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText ("QRV-HMX07", juce::Rectangle<float> (0, 0, 120, 30), juce::Justification::centred, true);
        saveForInspection (image, "fallback-font-" + style.toLowerCase());
    }
}

// An open menu (the mode, view and preset boxes' lists) as it is drawn: dark background, grey
// item text, the highlighted item in white on the accent red.
TEST_F (EditorLookAndFeel, MenuShowsGreyItemsAndTheHighlightedOneWhiteOnRed)
{
    QRVLookAndFeel lf;
    auto image = blankImage (120, 60);
    juce::Graphics g (image);
    lf.drawPopupMenuBackground (g, 120, 60);
    lf.drawPopupMenuItem (g, { 0, 4, 120, 24 }, false, true, false, false, false, "WARM", {}, nullptr, nullptr);
    lf.drawPopupMenuItem (g, { 0, 30, 120, 24 }, false, true, true, false, false, "GRIT", {}, nullptr, nullptr);
    saveForInspection (image, "menu");

    EXPECT_TRUE (pixelIs (image, 100, 10, juce::Colour (0xff111111), 0)) << "background beside an item";
    EXPECT_TRUE (pixelIs (image, 100, 41, juce::Colour (0xffcc1a1a), 0)) << "highlighted item";

    // Item texts: blends of their ink and the background only, the strokes covering up to about
    // three quarters (highlighted: two thirds) of a pixel; a lighter or darker ink shows as more
    // or less. Every third row of
    // the menu's background is a lighter stripe, on which the plain item's text is not checked.
    float plainItem = 0.0f;
    for (int y = 8; y < 24; ++y)
    {
        if (y % 3 == 0)
            continue;
        const float row = inkCoverage (image, { 6, y, 80, 1 }, juce::Colour (0xff111111), juce::Colour (0xffaaaaaa));
        EXPECT_GE (row, 0.0f) << "row " << y << " holds another colour";
        plainItem = std::max (plainItem, row);
    }
    EXPECT_TRUE (plainItem > 0.7f && plainItem < 0.82f) << plainItem;
    const float highlighted = inkCoverage (image, { 6, 34, 80, 16 }, juce::Colour (0xffcc1a1a), juce::Colours::white);
    EXPECT_TRUE (highlighted > 0.6f && highlighted < 0.7f) << highlighted;
}

TEST_F (EditorLookAndFeel, FontsOfBoxesAndMenusAreCinzel11)
{
    QRVLookAndFeel lf;
    juce::ComboBox box;
    for (const auto& font : { lf.getComboBoxFont (box), lf.getPopupMenuFont() })
    {
        EXPECT_EQ (font.getTypefacePtr(), getEmbeddedTypefaces().cinzel);
        EXPECT_FLOAT_EQ (font.getHeight(), 11.0f);
    }
}

TEST_F (EditorLookAndFeel, SliderLayoutHasNoTextBoxEvenWhenOneIsAskedFor)
{
    QRVLookAndFeel lf;
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow);
    slider.setBounds (0, 0, 146, 64);
    const auto layout = lf.getSliderLayout (slider);
    EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (0, 0, 146, 64));
    EXPECT_EQ (layout.textBoxBounds, juce::Rectangle<int>());
}

// The knob drawn into a 146 x 64 slider area (the editor's knob size): centre (73, 32),
// R = 30, body radius 23, arc radius 29. Arc and track are 2 px strokes at radius 28..30.
TEST_F (EditorLookAndFeel, KnobValueArcCoversTrackUpToTheValue)
{
    const float start = 1.25f * pi, end = 2.75f * pi;
    const auto track = over (juce::Colours::black, Palette::frameGrey.withAlpha (0.3f));

    struct Case
    {
        float pos;
        bool leftLit, rightLit;
    };
    for (auto c : { Case{ 0.0f, false, false }, Case{ 0.5f, true, false }, Case{ 1.0f, true, true } })
    {
        auto image = blankImage (146, 64);
        juce::Graphics g (image);
        QRVLookAndFeel::drawKnob (g, 0, 0, 146, 64, c.pos, start, end, false);
        saveForInspection (image, "knob-arc-" + juce::String (c.pos, 1));

        // 9 o'clock and 3 o'clock on the arc: pixels spanning radius 29..30 (all but a sliver covered).
        EXPECT_TRUE (pixelIs (image, 43, 31, c.leftLit ? Palette::accentRed : track, 6)) << c.pos;
        EXPECT_TRUE (pixelIs (image, 102, 31, c.rightLit ? Palette::accentRed : track, 6)) << c.pos;

        // Pointer from 0.12 to 0.78 of the body radius (2.8 .. 17.9 px) along the value angle; its
        // midpoint lies at (64.5, 40.5) for 0, (73, 20.5) for 0.5 and (81.5, 40.5) for 1.
        for (int other = 0; other < 3; ++other)
        {
            const int px[] = { 64, 72, 81 }, py[] = { 40, 20, 40 };
            const bool here = juce::exactlyEqual (c.pos, 0.5f * (float) other);
            const int red = redness (image.getPixelAt (px[other], py[other]));
            if (here)
                EXPECT_GT (red, 60) << "pointer at " << c.pos;
            else
                EXPECT_LT (red, 8) << "no pointer at " << 0.5f * (float) other << " for " << c.pos;
        }
    }
}

TEST_F (EditorLookAndFeel, KnobBodyIsAVerticalGradientWithAStopAt55Percent)
{
    auto image = blankImage (146, 64);
    juce::Graphics g (image);
    QRVLookAndFeel::drawKnob (g, 0, 0, 146, 64, 0.0f, 1.25f * pi, 2.75f * pi, false);

    // Gradient from 0x1a at y = 9 to 0x0a at y = 55 with 0x14 at proportion 0.55 (y = 34.3).
    const auto grey = [] (float level) { return juce::Colour::greyLevel (level / 255.0f); };
    const auto expectedAt = [&] (float y)
    {
        const float p = (y - 9.0f) / 46.0f;
        return p < 0.55f ? grey (26.0f - 6.0f * p / 0.55f) : grey (20.0f - 10.0f * (p - 0.55f) / 0.45f);
    };
    // Down the right-hand side of the body, clear of the pointer (which points lower left).
    for (int y : { 14, 24, 34, 44, 52 })
        EXPECT_TRUE (pixelIs (image, 78, y, expectedAt ((float) y + 0.5f), 2)) << y;
    // The same row is the same colour across the body: linear, not radial.
    EXPECT_TRUE (pixelIs (image, 60, 40, image.getPixelAt (88, 40), 1));
}

TEST_F (EditorLookAndFeel, KnobHoverAddsGlowsAndRedRing)
{
    for (bool hover : { false, true })
    {
        auto image = blankImage (146, 64);
        juce::Graphics g (image);
        QRVLookAndFeel::drawKnob (g, 0, 0, 146, 64, 0.5f, 1.25f * pi, 2.75f * pi, hover);
        saveForInspection (image, hover ? "knob-hover" : "knob-idle");

        // Just outside the 2 px value arc (radius 30..31 at 9 o'clock): the 4 px glow or nothing.
        EXPECT_TRUE (
            pixelIs (image, 42, 31,
                     hover ? over (juce::Colours::black, Palette::glowRed.withAlpha (0.3f)) : juce::Colours::black, 3));
        // Body ring at radius 23 (half of pixel 49): red at alpha 0.6 or 0xff222222.
        const int ringRedness = redness (image.getPixelAt (49, 31));
        if (hover)
            EXPECT_GT (ringRedness, 30);
        else
            EXPECT_EQ (ringRedness, 0);
        // Beside the 1.5 px pointer (pointing up along x = 73): the 3 px glow reaches pixel 74 only on hover.
        const int pointerGlow = redness (image.getPixelAt (74, 20));
        if (hover)
            EXPECT_GT (pointerGlow, 25);
        else
            EXPECT_EQ (pointerGlow, 0);
    }
}

TEST_F (EditorLookAndFeel, ComboBoxOutlineTurnsRedOnHover)
{
    for (bool hover : { false, true })
    {
        auto image = blankImage (96, 22);
        juce::Graphics g (image);
        QRVLookAndFeel::drawComboBoxFrame (g, 96, 22, hover);
        saveForInspection (image, hover ? "combobox-hover" : "combobox-idle");

        const auto outline = juce::Colour (hover ? 0xffcc1a1a : 0xff3a3a3a); // accent red, frame grey
        EXPECT_TRUE (pixelIs (image, 0, 11, outline, 3));
        EXPECT_TRUE (pixelIs (image, 95, 11, outline, 3));
        EXPECT_TRUE (pixelIs (image, 40, 0, outline, 3));
        EXPECT_TRUE (pixelIs (image, 40, 21, outline, 3));
        EXPECT_TRUE (pixelIs (image, 40, 11, juce::Colour (0xff111111), 1));
        // Chevron tip at (83.5, 14): stroked in 0xff555555.
        EXPECT_TRUE (pixelNear (image, { 83.5f, 13.5f }, Palette::textGrey, 40));
    }
}

TEST_F (EditorLookAndFeel, ComboBoxPaintsThroughTheLookAndFeel)
{
    QRVLookAndFeel lf;
    juce::ComboBox box;
    box.setLookAndFeel (&lf);
    box.addItem ("WARM", 1);
    box.addItem ("GRIT", 2);
    box.setSelectedId (2, juce::dontSendNotification);
    box.setBounds (0, 0, 96, 22);

    const auto image = paintForInspection (box, "combobox-grit");
    EXPECT_TRUE (pixelIs (image, 0, 11, juce::Colour (0xff3a3a3a), 3)) << "not hovered";
    EXPECT_TRUE (pixelIs (image, 90, 3, juce::Colour (0xff111111), 1));
    // The label draws the item text in grey 0xffaaaaaa: only blends of it and the background, the
    // strokes covering up to about two thirds of a pixel.
    int textPixels = 0;
    for (int y = 2; y < 20; ++y)
        for (int x = 2; x < 70; ++x)
            if (const auto c = image.getPixelAt (x, y); c.getRed() > 0x40 && std::abs (c.getRed() - c.getBlue()) < 4)
                ++textPixels;
    EXPECT_GT (textPixels, 10);
    const float text = inkCoverage (image, { 4, 4, 66, 14 }, juce::Colour (0xff111111), juce::Colour (0xffaaaaaa));
    EXPECT_TRUE (text > 0.6f && text < 0.7f) << text;
    box.setLookAndFeel (nullptr);
}

TEST_F (EditorLookAndFeel, EmblemUsesTheShorterSideAndLeavesItsColour)
{
    // Area 120 x 80 at (10, 20): centre (70, 60), r = 40. V0 = (30, 60) leftmost, V3 = (110, 60)
    // rightmost; the top edge runs from V1 = (50, 25.36) to V2 = (90, 25.36).
    auto image = blankImage (140, 120);
    juce::Graphics g (image);
    drawEmblem (g, { 10.0f, 20.0f, 120.0f, 80.0f }, Palette::accentRed, 3.0f);
    g.fillRect (0, 110, 10, 10); // no setColour: must use the emblem's colour
    saveForInspection (image, "emblem");

    // A 3 px stroke centred on y = 25.36 covers rows 24 and 25 whole: a horizontal top edge.
    for (int x : { 56, 70, 84 })
    {
        EXPECT_TRUE (pixelIs (image, x, 24, Palette::accentRed, 3)) << x;
        EXPECT_TRUE (pixelIs (image, x, 25, Palette::accentRed, 3)) << x;
        EXPECT_TRUE (pixelIs (image, x, 94, Palette::accentRed, 3)) << x; // bottom edge at 94.64
    }
    // Nothing beyond the hexagon's extent (x 30..110, mitred corners reach 1.8 px further).
    EXPECT_EQ (countPixelsUnlike (image, { 0, 0, 27, 110 }, juce::Colours::black), 0);
    EXPECT_EQ (countPixelsUnlike (image, { 113, 0, 27, 120 }, juce::Colours::black), 0);
    EXPECT_EQ (countPixelsUnlike (image, { 0, 0, 140, 22 }, juce::Colours::black), 0);
    // The six spokes meet in the centre; the hexagram's edge V0-V2 crosses x = 60 at y = 42.7.
    EXPECT_GT (redness (image.getPixelAt (69, 59)), 100);
    EXPECT_TRUE (pixelNear (image, { 60.0f, 42.68f }, Palette::accentRed, 30));
    EXPECT_TRUE (pixelIs (image, 5, 115, Palette::accentRed, 0));
}
