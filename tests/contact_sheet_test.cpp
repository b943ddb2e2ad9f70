// The contact sheet's layout and drawing, and the font its labels are drawn in.
#include "io/contact_sheet.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/bitmap_font.h"

namespace orvex::contact_sheet_test {
namespace {

constexpr std::uint8_t kBackgroundLevel = 38;

struct Rectangle {
  int left, top, right, bottom;  // right and bottom excluded
  bool Overlaps(const Rectangle& o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
  bool Holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

Rectangle PictureOf(const SheetLayout& layout, const SheetCell& cell) {
  return {cell.x, cell.y, cell.x + layout.cell_width, cell.y + layout.cell_height};
}

// Where a cell's label may draw: its column, from the label's top for its lines.
Rectangle LabelOf(const SheetLayout& layout, const SheetCell& cell) {
  const int lines = static_cast<int>(cell.label_lines.size());
  return {cell.column_left, cell.label_top, cell.column_left + layout.column_width,
          cell.label_top + ((lines - 1) * kLineAdvance + kGlyphHeight) * layout.label_scale};
}

std::vector<std::string> Labels(int count, const std::string& label) { return std::vector<std::string>(count, label); }

struct CountCase {
  int count;
  int columns;
  int rows;
};

class SheetGrid : public ::testing::TestWithParam<CountCase> {};

// As many columns as the smallest square that holds the cells; the cells row by row from
// the top left, the source's first; nothing overlaps and everything is on the sheet.
TEST_P(SheetGrid, HoldsTheCellsRowByRowInTheSmallestSquaresColumns) {
  const CountCase& c = GetParam();
  for (const auto& [width, height] : {std::pair{600, 400}, std::pair{301, 599}, std::pair{7, 3}, std::pair{181, 1}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    const SheetLayout layout = LayOutSheet(width, height, Labels(c.count, "Slope 5, Alfa 0.01, WP+GW"));
    EXPECT_EQ(layout.columns, c.columns);
    EXPECT_EQ(layout.rows, c.rows);
    ASSERT_EQ(layout.cells.size(), static_cast<std::size_t>(c.count));
    EXPECT_GE(layout.column_width, width);

    std::vector<Rectangle> taken;
    for (int i = 0; i < c.count; ++i) {
      const SheetCell& cell = layout.cells[static_cast<std::size_t>(i)];
      const Rectangle picture = PictureOf(layout, cell);
      const Rectangle label = LabelOf(layout, cell);
      for (const Rectangle& r : {picture, label}) {
        EXPECT_GE(r.left, 0);
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.right, layout.width);
        EXPECT_LE(r.bottom, layout.height);
        for (const Rectangle& other : taken) EXPECT_FALSE(r.Overlaps(other)) << "cell " << i;
      }
      taken.push_back(picture);
      taken.push_back(label);
      // Centred in its column (rounded down where the difference is odd), the label
      // under the picture.
      EXPECT_EQ(cell.x - cell.column_left, (layout.column_width - width) / 2);
      EXPECT_GT(cell.label_top, cell.y + height - 1);
    }
    // Columns and rows at even steps, the first cell at the top left; the margins
    // around the grid are the same on every side.
    const SheetCell& first = layout.cells.front();
    const int column_step = c.columns > 1 ? layout.cells[1].column_left - first.column_left : 0;
    const int row_step = c.rows > 1 ? layout.cells[static_cast<std::size_t>(c.columns)].y - first.y : 0;
    if (c.columns > 1) {
      EXPECT_GT(column_step, layout.column_width);
    }
    for (int i = 0; i < c.count; ++i) {
      const SheetCell& cell = layout.cells[static_cast<std::size_t>(i)];
      EXPECT_EQ(cell.column_left, first.column_left + (i % c.columns) * column_step) << "cell " << i;
      EXPECT_EQ(cell.y, first.y + (i / c.columns) * row_step) << "cell " << i;
    }
    EXPECT_EQ(first.column_left, first.y);
    EXPECT_EQ(layout.width - (first.column_left + (c.columns - 1) * column_step + layout.column_width),
              first.column_left);
    const SheetCell& last = layout.cells.back();
    EXPECT_LE(std::max(LabelOf(layout, last).bottom, PictureOf(layout, last).bottom), layout.height - first.y);
    if (c.rows > 1) {
      EXPECT_EQ(layout.height - (first.y + (c.rows - 1) * row_step), row_step);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, SheetGrid,
                         ::testing::Values(CountCase{1, 1, 1}, CountCase{2, 2, 1}, CountCase{3, 2, 2},
                                           CountCase{4, 2, 2}, CountCase{5, 3, 2}, CountCase{9, 3, 3},
                                           CountCase{10, 4, 3}, CountCase{17, 5, 4}, CountCase{28, 6, 5},
                                           CountCase{101, 11, 10}),
                         [](const ::testing::TestParamInfo<CountCase>& info) {
                           return "Cells" + std::to_string(info.param.count);
                         });

// Labels wrap after the commas that part their pieces, each line within its column; a
// piece that does not fit at twice the font's size takes every label down to its size.
TEST(SheetLabels, WrapAfterCommasWithinTheirColumn) {
  const std::string label = "Sub-sampled 16, Slope 2.5, Alfa 0.002, Linear, own gray";
  const SheetLayout wide = LayOutSheet(600, 400, {"Source", label});
  EXPECT_EQ(wide.label_scale, 2);
  EXPECT_EQ(wide.cells[0].label_lines, std::vector<std::string>{"Source"});
  const SheetLayout narrow = LayOutSheet(20, 20, {"Source", label});
  EXPECT_EQ(narrow.label_scale, 2);
  for (const SheetLayout* layout : {&wide, &narrow}) {
    std::string joined;
    for (const std::string& line : layout->cells[1].label_lines) {
      EXPECT_LE(TextWidth(line, layout->label_scale), layout->column_width) << line;
      joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, label);
  }
  EXPECT_GT(narrow.cells[1].label_lines.size(), wide.cells[1].label_lines.size());
  // Every label as high as the one with most lines.
  EXPECT_EQ(narrow.cells[0].label_top - narrow.cells[0].y, narrow.cells[1].label_top - narrow.cells[1].y);

  const std::string long_piece(40, 'x');
  const SheetLayout small = LayOutSheet(20, 20, {"Source", long_piece + ", Alfa 0.01"});
  EXPECT_EQ(small.label_scale, 1);
  EXPECT_EQ(small.cells[1].label_lines, (std::vector<std::string>{long_piece + ",", "Alfa 0.01"}));
}

Picture Filled(int width, int height, std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
  Picture picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      picture.row(y)[3 * x] = blue;
      picture.row(y)[3 * x + 1] = green;
      picture.row(y)[3 * x + 2] = red;
    }
  return picture;
}

// The frame is background but for ink within the labels' places; a placed picture fills
// its cell exactly and nothing else.
TEST(SheetDrawing, LabelsStayInTheirPlacesAndPicturesFillTheirCells) {
  const SheetLayout layout = LayOutSheet(97, 61, {"Source", "Slope 5, Alfa 0.01, WP+GW", "Sign, Alfa 0.05, Linear"});
  Picture sheet = DrawSheetFrame(layout);
  ASSERT_EQ(sheet.width(), layout.width);
  ASSERT_EQ(sheet.height(), layout.height);
  std::vector<Rectangle> labels;
  for (const SheetCell& cell : layout.cells) labels.push_back(LabelOf(layout, cell));
  std::vector<int> ink_per_label(labels.size(), 0);
  for (int y = 0; y < sheet.height(); ++y)
    for (int x = 0; x < sheet.width(); ++x) {
      const std::uint8_t* pixel = sheet.row(y) + 3 * x;
      const bool background = pixel[0] == kBackgroundLevel && pixel[1] == kBackgroundLevel && pixel[2] == kBackgroundLevel;
      if (background) continue;
      bool in_a_label = false;
      for (std::size_t i = 0; i < labels.size(); ++i)
        if (labels[i].Holds(x, y)) {
          in_a_label = true;
          ++ink_per_label[i];
        }
      ASSERT_TRUE(in_a_label) << "ink at " << x << ", " << y;
    }
  for (const int ink : ink_per_label) EXPECT_GT(ink, 0);

  const std::vector<std::array<std::uint8_t, 3>> colours = {{1, 2, 3}, {200, 100, 50}, {255, 255, 255}};
  for (std::size_t i = 0; i < layout.cells.size(); ++i)
    PlaceSheetPicture(sheet, layout, i, Filled(97, 61, colours[i][0], colours[i][1], colours[i][2]));
  for (int y = 0; y < sheet.height(); ++y)
    for (int x = 0; x < sheet.width(); ++x) {
      const std::uint8_t* pixel = sheet.row(y) + 3 * x;
      for (std::size_t i = 0; i < layout.cells.size(); ++i) {
        const bool inside = PictureOf(layout, layout.cells[i]).Holds(x, y);
        const bool coloured = std::memcmp(pixel, colours[i].data(), 3) == 0;
        if (inside) {
          ASSERT_TRUE(coloured) << "cell " << i << " at " << x << ", " << y;
        }
      }
    }
  EXPECT_THROW(PlaceSheetPicture(sheet, layout, 0, Filled(96, 61, 0, 0, 0)), std::invalid_argument);
  EXPECT_THROW(PlaceSheetPicture(sheet, layout, 3, Filled(97, 61, 0, 0, 0)), std::invalid_argument);
}

TEST(BitmapFont, EveryPrintableCharacterHasAGlyphOfItsOwn) {
  std::set<std::string> seen;
  for (char c = ' '; c <= '~'; ++c) {
    const Glyph& glyph = GlyphOf(c);
    EXPECT_EQ(glyph.code, c);
    std::string pixels;
    for (const std::string_view row : glyph.rows) pixels += row;
    EXPECT_TRUE(seen.insert(pixels).second) << "'" << c << "' looks like another character";
  }
  // The box of what the font has no glyph for is none of them.
  std::string box;
  for (const std::string_view row : GlyphOf('\x7f').rows) box += row;
  EXPECT_EQ(seen.count(box), 0u);
  EXPECT_EQ(&GlyphOf('\xc3'), &GlyphOf('\t'));
}

// Text drawn at a scale covers the width TextWidth gives, each glyph pixel a square of
// the scale, and nothing outside the columns it is clipped to.
TEST(BitmapFont, DrawsWithinItsWidthAndItsClip) {
  for (const int scale : {1, 2, 3}) {
    Picture picture(100, 40);
    DrawText(picture, 5, 4, "MW", scale, {255, 255, 255}, 0, 100);
    int left = 100, right = -1, top = 40, bottom = -1, ink = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 100; ++x)
        if (picture.row(y)[3 * x] == 255) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
          ++ink;
        }
    EXPECT_EQ(left, 5);
    EXPECT_EQ(right - left + 1, TextWidth("MW", scale));
    EXPECT_EQ(top, 4);
    EXPECT_EQ(bottom - top + 1, 7 * scale);  // capitals stand on the line
    int glyph_pixels = 0;
    for (const char c : std::string("MW"))
      for (const std::string_view row : GlyphOf(c).rows)
        for (const char p : row) glyph_pixels += p == '#';
    EXPECT_EQ(ink, glyph_pixels * scale * scale);

    Picture clipped(100, 40);
    DrawText(clipped, -3, 38, "MWMWMWMWMWMW", scale, {255, 255, 255}, 10, 30);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 100; ++x)
        if (x < 10 || x >= 30) {
          ASSERT_EQ(clipped.row(y)[3 * x], 0) << x << ", " << y;
        }
  }
  EXPECT_EQ(TextWidth("", 2), 0);
  EXPECT_EQ(TextWidth("a", 1), kGlyphWidth);
}

}  // namespace
}  // namespace orvex::contact_sheet_test
