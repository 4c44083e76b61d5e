// The logo and the captions: black square dots on a transparent ground.

#include "ImageGen.h"

#include <map>
#include <stdexcept>

namespace imagegen
{
    namespace
    {
        // Paints a size by size square of opaque black with its top-left pixel at (left, top). It
        // checks no bounds, so every caller must keep the dot inside the image. makeLogo does this
        // through its fixed constants, and makeCaption checks that the text fits before drawing.
        void fillDot (Image& image, int left, int top, int size)
        {
            for (int y = top; y < top + size; ++y)
            {
                for (int x = left; x < left + size; ++x)
                {
                    // Pixels are four bytes each, in rows from top to bottom, so pixel (x, y)
                    // starts at byte (y * width + x) * 4.
                    auto* pixel = image.rgba.data() + ((size_t) y * (size_t) image.width + (size_t) x) * 4;
                    pixel[0] = pixel[1] = pixel[2] = 0;
                    pixel[3] = 255;
                }
            }
        }

        // All bytes start at zero, which makes every pixel transparent black; fillDot later turns
        // only the dot pixels opaque.
        Image transparentImage (const std::string& name, int width, int height)
        {
            Image image;
            image.name = name;
            image.width = width;
            image.height = height;
            // The size is computed in size_t so that width * height * 4 is not formed in int.
            image.rgba.assign ((size_t) width * (size_t) height * 4, 0);
            return image;
        }

        //==============================================================================
        // The caption font: lower case on eight rows of dots. Rows 0-1 hold the
        // ascenders, rows 2-6 the x-height (row 6 is the baseline row), row 7
        // the descender. Glyphs are proportional; one empty column follows each.
        constexpr int glyphRows = 8;

        // The table is a function-local static built on the first call and shared by every later
        // call. A character that is not in it is reported by makeCaption, not here.
        const std::map<char, std::array<const char*, glyphRows>>& captionFont()
        {
            static const std::map<char, std::array<const char*, glyphRows>> font {
                { 'a', { "....", "....", ".XX.", "...X", ".XXX", "X..X", ".XXX", "...." } },
                { 'd', { "...X", "...X", ".XXX", "X..X", "X..X", "X..X", ".XXX", "...." } },
                { 'e', { "....", "....", ".XX.", "X..X", "XXXX", "X...", ".XXX", "...." } },
                { 'h', { "X...", "X...", "XXX.", "X..X", "X..X", "X..X", "X..X", "...." } },
                { 'i', { ".", "X", ".", "X", "X", "X", "X", "." } },
                { 'k', { "X...", "X...", "X..X", "X.X.", "XX..", "X.X.", "X..X", "...." } },
                { 'm', { ".....", ".....", "XX.X.", "X.X.X", "X.X.X", "X.X.X", "X.X.X", "....." } },
                { 'o', { "....", "....", ".XX.", "X..X", "X..X", "X..X", ".XX.", "...." } },
                { 'p', { "....", "....", "XXX.", "X..X", "X..X", "X..X", "XXX.", "X..." } },
                { 'r', { "...", "...", "X.X", "XX.", "X..", "X..", "X..", "..." } },
                { 't', { ".X.", ".X.", "XXX", ".X.", ".X.", ".X.", "..X", "..." } },
                { 'u', { "....", "....", "X..X", "X..X", "X..X", "X..X", ".XXX", "...." } },
                { '-', { "...", "...", "...", "...", "XXX", "...", "...", "..." } },
                { ':', { ".", ".", ".", "X", ".", ".", "X", "." } },
                { ' ', { "..", "..", "..", "..", "..", "..", "..", ".." } },
            };
            return font;
        }

        // The width is taken from row 0 alone, so all eight rows of a glyph must be at least this
        // long, because makeCaption reads every row up to this many columns.
        int glyphWidth (const std::array<const char*, glyphRows>& glyph)
        {
            return (int) std::char_traits<char>::length (glyph[0]);
        }
    } // namespace

    //==============================================================================
    const std::array<const char*, logoRows>& logoDotRows()
    {
        // Every timing light of the editor lies on a 3 x 3 block of these dots
        // and covers at least three dots of a letter.
        static const std::array<const char*, logoRows> rows {
            "..................................................................",
            ".XX......XX....XXXXXXXX...XXXXXXXX...XX.....XXXXXXXX..XX.......XX.",
            ".XX......XX...XXXXXXXXXX..XXXXXXXXX..XX.....XXXXXXXX..XX.....XXX..",
            ".XX......XX...XX......XX..XX.....XX..XX.....XX........XX....XX....",
            ".XX......XX...XX......XX..XX.....XX..XX.....XXXXXXX...XX..XXXXX...",
            "..XX....XX....XX......XX..XXXXXXXXX..XX.....XXXXXXX...XX.XX..XX...",
            "..XX....XX....XX......XX..XXXXXXXX...XX.....XX........XXXX....XX..",
            "..XXX..XXX....XX......XX..XX...XX....XX.....XX........XX......XX..",
            "...XXXXXX.....XXXXXXXXXX..XX....XX...XXXXX..XXXXXXXX..XX.......XX.",
            "....XXXX.......XXXXXXXX...XX.....XX..XXXXX..XXXXXXXX..XX.......XX.",
            "..................................................................",
        };
        return rows;
    }

    // The last dot fits exactly: column 65 starts at 2 + 5 * 65 = 327 and covers x 327 to 330 of
    // 331, and row 10 covers y 52 to 55 of 56.
    Image makeLogo()
    {
        auto image = transparentImage ("logo", logoWidth, logoHeight);
        const auto& rows = logoDotRows();

        for (int row = 0; row < logoRows; ++row)
        {
            // A row of the wrong length throws before any of its dots are read, so a short row is
            // never read past its end.
            if ((int) std::char_traits<char>::length (rows[(size_t) row]) != logoColumns)
                throw std::logic_error ("logo row of the wrong length");

            for (int column = 0; column < logoColumns; ++column)
                if (rows[(size_t) row][column] == 'X')
                    fillDot (image, logoDotOrigin + logoDotPitch * column, logoDotOrigin + logoDotPitch * row, logoDotSize);
        }

        return image;
    }

    // Works in two passes over the text: the first pass measures the width in dot columns and
    // checks each character, and the second draws the glyphs from left to right.
    Image makeCaption (const std::string& name, const std::string& text, int width)
    {
        const auto& font = captionFont();
        // For example, "hi-hat :" has glyph widths 4, 1, 3, 4, 4, 3, 2 and 1, which sum to 22.
        // Adding 8 gaps and starting from -1 gives 29 columns. The ink is then 28 * 3 + 2 = 86
        // pixels wide, so left = 88 - 1 - 86 = 1.
        int columns = -1; // no empty column after the last glyph

        for (const char c : text)
        {
            const auto glyph = font.find (c);
            // Every character is checked here before anything is drawn, so a missing glyph never
            // leaves a half-drawn caption.
            if (glyph == font.end())
                throw std::logic_error ("caption character without a glyph");
            columns += glyphWidth (glyph->second) + 1;
        }

        // Right-aligned, one pixel from the right edge, so that the colon sits
        // close to the control; vertically one pixel from the top, which puts
        // the x-height beside the middle of the control.
        const int inkWidth = (columns - 1) * captionDotPitch + captionDotSize;
        int left = width - 1 - inkWidth;
        constexpr int top = 1;
        // The vertical check is 1 + 7 * 3 + 2 = 24, which is within the 25 rows. The right edge
        // needs no check, because left was derived from it.
        if (left < 0 || top + (glyphRows - 1) * captionDotPitch + captionDotSize > captionHeight)
            throw std::logic_error ("caption does not fit");

        auto image = transparentImage (name, width, captionHeight);

        for (const char c : text)
        {
            // at() cannot throw here, because the first pass already found every character.
            const auto& glyph = font.at (c);

            for (int row = 0; row < glyphRows; ++row)
                for (int column = 0; column < glyphWidth (glyph); ++column)
                    if (glyph[(size_t) row][column] == 'X')
                        fillDot (image, left + column * captionDotPitch, top + row * captionDotPitch, captionDotSize);

            // Moves past the glyph and its empty column: (width + 1) dots, each captionDotPitch
            // pixels.
            left += (glyphWidth (glyph) + 1) * captionDotPitch;
        }

        return image;
    }

    // The order here sets the order of the returned images, and Main writes them in that order.
    std::vector<Image> generateImages()
    {
        std::vector<Image> images;
        images.push_back (makeBackground());
        images.push_back (makeLogo());
        images.push_back (makeCaption ("hihat", "hi-hat :", 88));
        images.push_back (makeCaption ("tempo", "tempo :", 97));
        images.push_back (makeCaption ("drumkit", "drum kit :", 121));
        return images;
    }
} // namespace imagegen
