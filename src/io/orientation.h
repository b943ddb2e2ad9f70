#pragma once

namespace orvex {

// How a stored raster is turned and mirrored to be seen upright, as EXIF and TIFF
// orientation tags 1 to 8 say: 1 as stored, 2 mirrored, 3 turned half round, 4 flipped,
// 5 to 8 the same four with rows and columns exchanged (6: a portrait photo taken with
// the camera turned clockwise).
class Orientation {
 public:
  // A tag outside 1..8 reads as 1, as viewers take it.
  explicit Orientation(int tag = 1) : tag_(tag >= 1 && tag <= 8 ? tag : 1) {}

  int tag() const { return tag_; }
  // Whether the upright picture is as wide as the stored one is high.
  bool ExchangesSides() const { return tag_ >= 5; }

  struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
  };
  // Where the pixel stored at (x, y) of a stored_width x stored_height raster is seen.
  Point Upright(int x, int y, int stored_width, int stored_height) const;

 private:
  int tag_;
};

}  // namespace orvex
