#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "io/picture.h"

namespace orvex {

// Where the pieces of a contact sheet go: pictures of one size in a grid read row by row,
// as many columns as the smallest square that holds them has (10 pictures: 4 columns, 3
// rows; the last row is filled from the left), each picture centred in its column with
// its label under it, on a plain dark background.
struct SheetCell {
  int x = 0;  // the picture's top left corner
  int y = 0;
  int column_left = 0;  // its column, which the label is centred in and clipped to
  std::vector<std::string> label_lines;
  int label_top = 0;
};

struct SheetLayout {
  int columns = 0;
  int rows = 0;
  int width = 0;  // of the sheet
  int height = 0;
  int cell_width = 0;  // of every picture
  int cell_height = 0;
  // At least the pictures' width; wider for pictures too narrow to have their labels
  // read under them.
  int column_width = 0;
  int label_scale = 1;  // the font's enlargement, the same for every label
  std::vector<SheetCell> cells;
};

// The layout of `labels.size()` pictures of cell_width x cell_height (at least 1 x 1)
// with those labels. A label's pieces are parted by ", " and wrapped there to the column,
// every label at the larger enlargement (2, else 1) at which each of their pieces fits;
// every label gets the height of the one with most lines, so that the rows stay even.
SheetLayout LayOutSheet(int cell_width, int cell_height, const std::vector<std::string>& labels);

// The sheet with its background and every label, its pictures still to be placed.
// Throws std::bad_alloc.
Picture DrawSheetFrame(const SheetLayout& layout);

// Copies `picture` (cell_width x cell_height) into the sheet at cell `index`.
void PlaceSheetPicture(Picture& sheet, const SheetLayout& layout, std::size_t index, const Picture& picture);

}  // namespace orvex
