#include "io/contact_sheet.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "io/bitmap_font.h"

namespace orvex {
namespace {

constexpr int kGap = 12;  // around the sheet and between cells
constexpr int kLabelPadding = 6;  // between a picture and its label
// Columns narrower than this could not hold a label's pieces at a readable size: a
// picture this narrow is centred in a column of this width.
constexpr int kLeastColumnWidth = 180;
constexpr int kLargeScale = 2;
constexpr std::uint8_t kBackground = 38;
constexpr InkColour kInk{230, 230, 230};
constexpr std::string_view kPieceSeparator = ", ";

std::vector<std::string> Pieces(const std::string& label) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = label.find(kPieceSeparator, start);
    pieces.push_back(label.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return pieces;
    start = end + kPieceSeparator.size();
  }
}

// Every piece of every label, with the comma it carries at the end of a wrapped line,
// fits in `width` at `scale`.
bool PiecesFit(const std::vector<std::string>& labels, int width, int scale) {
  for (const std::string& label : labels)
    for (const std::string& piece : Pieces(label))
      if (TextWidth(piece + ",", scale) > width) return false;
  return true;
}

// `label` in lines of at most `width` pixels at `scale`, broken after the commas that
// part its pieces; a piece wider than a line has a line of its own, clipped.
std::vector<std::string> Wrapped(const std::string& label, int width, int scale) {
  std::vector<std::string> lines;
  std::string line;
  for (const std::string& piece : Pieces(label)) {
    if (line.empty()) {
      line = piece;
    } else if (TextWidth(line + ", " + piece, scale) <= width) {
      line += ", " + piece;
    } else {
      lines.push_back(line + ",");
      line = piece;
    }
  }
  lines.push_back(line);
  return lines;
}

int ColumnsFor(int count) {
  int columns = 1;
  while (columns * columns < count) ++columns;
  return columns;
}

}  // namespace

SheetLayout LayOutSheet(int cell_width, int cell_height, const std::vector<std::string>& labels) {
  if (cell_width < 1 || cell_height < 1 || labels.empty())
    throw std::invalid_argument("a contact sheet needs pictures of at least one pixel");
  SheetLayout layout;
  const int count = static_cast<int>(labels.size());
  layout.columns = ColumnsFor(count);
  layout.rows = (count + layout.columns - 1) / layout.columns;
  layout.cell_width = cell_width;
  layout.cell_height = cell_height;
  layout.column_width = std::max(cell_width, kLeastColumnWidth);
  layout.label_scale = PiecesFit(labels, layout.column_width, kLargeScale) ? kLargeScale : 1;

  std::size_t most_lines = 1;
  layout.cells.resize(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    layout.cells[i].label_lines = Wrapped(labels[i], layout.column_width, layout.label_scale);
    most_lines = std::max(most_lines, layout.cells[i].label_lines.size());
  }
  // The last line needs its glyphs' height, not a whole line's advance.
  const int label_height = kLabelPadding + (static_cast<int>(most_lines) - 1) * kLineAdvance * layout.label_scale +
                           kGlyphHeight * layout.label_scale;
  const int row_height = cell_height + label_height;
  layout.width = kGap + layout.columns * (layout.column_width + kGap);
  layout.height = kGap + layout.rows * (row_height + kGap);
  for (int i = 0; i < count; ++i) {
    SheetCell& cell = layout.cells[static_cast<std::size_t>(i)];
    cell.column_left = kGap + (i % layout.columns) * (layout.column_width + kGap);
    cell.x = cell.column_left + (layout.column_width - cell_width) / 2;
    cell.y = kGap + (i / layout.columns) * (row_height + kGap);
    cell.label_top = cell.y + cell_height + kLabelPadding;
  }
  return layout;
}

Picture DrawSheetFrame(const SheetLayout& layout) {
  Picture sheet(layout.width, layout.height);
  for (int y = 0; y < sheet.height(); ++y) std::memset(sheet.row(y), kBackground, 3 * static_cast<std::size_t>(sheet.width()));
  const int scale = layout.label_scale;
  for (const SheetCell& cell : layout.cells) {
    int top = cell.label_top;
    for (const std::string& line : cell.label_lines) {
      // Centred; a line wider than its column starts at the column's edge.
      const int left = cell.column_left + std::max(0, (layout.column_width - TextWidth(line, scale)) / 2);
      DrawText(sheet, left, top, line, scale, kInk, cell.column_left, cell.column_left + layout.column_width);
      top += kLineAdvance * scale;
    }
  }
  return sheet;
}

void PlaceSheetPicture(Picture& sheet, const SheetLayout& layout, std::size_t index, const Picture& picture) {
  if (index >= layout.cells.size() || picture.width() != layout.cell_width || picture.height() != layout.cell_height)
    throw std::invalid_argument("a contact sheet's pictures are all of its cells' size");
  const SheetCell& cell = layout.cells[index];
  const std::size_t bytes = 3 * static_cast<std::size_t>(picture.width());
  for (int y = 0; y < picture.height(); ++y)
    std::memcpy(sheet.row(cell.y + y) + 3 * static_cast<std::size_t>(cell.x), picture.row(y), bytes);
}

}  // namespace orvex
