#pragma once

#include <cstdint>
#include <string_view>

#include "io/picture.h"

namespace orvex {

// Text drawn into pictures with a font of our own: glyphs 5 pixels wide for printable
// ASCII, capitals and digits 7 pixels high with two rows below them for the descenders of
// g, j, p, q, y and the comma, on an advance of 6 pixels (a column between letters) and
// lines 12 pixels apart, enlarged a whole number of times. The texts it draws are ours
// (the labels of a contact sheet: setting names and numbers), and a bitmap font draws
// them the same on every machine, from no font file and no font library, in pixels that
// a test can predict. A byte outside printable ASCII is drawn as a box.
inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 9;  // descenders included
inline constexpr int kGlyphAdvance = 6;
inline constexpr int kLineAdvance = 12;

// One glyph: kGlyphHeight rows from the top, each of kGlyphWidth '#' (ink) or '.'.
struct Glyph {
  char code;
  std::string_view rows[kGlyphHeight];
};

// The glyph of `code`, or the box of the bytes without one.
const Glyph& GlyphOf(char code);

// How wide `text` is drawn `scale` times enlarged: from the first glyph's left edge to
// the last one's right edge.
int TextWidth(std::string_view text, int scale);

// The colour of drawn text, in a picture's byte order.
struct InkColour {
  std::uint8_t blue = 0;
  std::uint8_t green = 0;
  std::uint8_t red = 0;
};

// Draws `text` `scale` times enlarged with the top left corner of its first glyph at
// (x, y), leaving every pixel outside the columns [clip_left, clip_right) and outside the
// picture as it is.
void DrawText(Picture& picture, int x, int y, std::string_view text, int scale, InkColour ink, int clip_left,
              int clip_right);

}  // namespace orvex
