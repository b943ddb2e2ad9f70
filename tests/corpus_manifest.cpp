/*
 * Reads the Markdown manifest of the bitmap corpus into CorpusFile records and provides the means
 * to compare a decoded picture with its reference rendering. ReadBmpSuiteManifest recognises the
 * lines it needs by their number of cells and the ending of a name, and joins bitmaps to
 * renderings once the last line is read. A test can then load a rendering with PictureFromRgbFile
 * and measure the distance with MaxChannelDifference.
 */
#include "corpus_manifest.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <tuple>

#include "test_images.h"

namespace orvex::testing {
namespace {

// The bar that closes one cell opens the next, so "| a | b |" gives "a" and "b". Text outside the
// outer bars is dropped, and a line without bars gives no cells.
std::vector<std::string> TableCells(const std::string& line) {
  std::vector<std::string> cells;
  std::size_t start = line.find('|');
  while (start != std::string::npos) {
    const std::size_t end = line.find('|', start + 1);
    if (end == std::string::npos) break;
    std::string cell = line.substr(start + 1, end - start - 1);
    cell.erase(0, cell.find_first_not_of(' '));
    // For a blank cell the search finds nothing and npos + 1 wraps to 0, so the erase leaves it
    // empty.
    cell.erase(cell.find_last_not_of(' ') + 1);
    cells.push_back(cell);
    start = end;
  }
  return cells;
}

// The signature is looked at first and outweighs the label: a file in another readable format is
// expected to load by its content, whatever the manifest says of it as a bitmap.
CorpusExpectation ExpectationOf(const std::string& header, const std::string& label, const std::string& notes) {
  // The signatures of the formats Orvex reads besides BMP, as the manifest writes them.
  for (const char* signature : {"not BMP: 89 50 4e 47", "not BMP: ff d8 ff", "not BMP: 49 49 2a 00",
                                "not BMP: 4d 4d 00 2a", "not BMP: 52 49 46 46"})
    if (header.rfind(signature, 0) == 0) return CorpusExpectation::ReadByContent;
  if (label == "load as 24-bit exactly") return CorpusExpectation::LoadExactly;
  if (label == "convert or refuse cleanly") return CorpusExpectation::ConvertOrRefuse;
  // An unknown label throws, so new wording in the manifest cannot pass for a refusal.
  if (label != "refuse cleanly, no crash") throw std::runtime_error("unknown manifest label " + label);
  // A few hostile files are only odd, and the manifest lets a loader accept them.
  if (notes.find("loading is also acceptable") != std::string::npos ||
      notes.find("may load it") != std::string::npos)
    return CorpusExpectation::ConvertOrRefuse;
  return CorpusExpectation::Refuse;
}

// "127 x 64 (height field -64)" or "-127 x 64": the absolute width and the height.
std::pair<int, int> Dimensions(const std::string& cell) {
  const std::size_t cross = cell.find(" x ");
  if (cross == std::string::npos) return {0, 0};
  try {
    // stoi stops at the first character that is not part of the number, so "64 (height field -64)"
    // gives 64. Only the width loses its sign.
    return {std::abs(std::stoi(cell.substr(0, cross))), std::stoi(cell.substr(cross + 3))};
  } catch (const std::logic_error&) {
    // Catches both errors of stoi, no digits and out of range; 0 x 0 stands for a size that is not
    // known.
    return {0, 0};
  }
}

// The texts between pairs of backticks.
std::vector<std::string> Quoted(const std::string& line) {
  std::vector<std::string> quoted;
  for (std::size_t open = line.find('`'); open != std::string::npos;) {
    const std::size_t close = line.find('`', open + 1);
    if (close == std::string::npos) break;
    quoted.push_back(line.substr(open + 1, close - open - 1));
    // Going on behind the closing backtick keeps the text between two pairs out of the result.
    open = line.find('`', close + 1);
  }
  return quoted;
}

}  // namespace

std::filesystem::path BmpSuiteDir() { return std::filesystem::path(ORVEX_TESTDATA_DIR) / "bmpsuite"; }

std::vector<CorpusFile> ReadBmpSuiteManifest() {
  std::ifstream manifest(BmpSuiteDir() / "MANIFEST.md");
  std::vector<CorpusFile> files;
  std::map<std::string, std::string> references;  // bitmap -> rendering
  std::string line;
  while (std::getline(manifest, line)) {
    const std::vector<std::string> cells = TableCells(line);
    // The header and separator rows of the table drop out here, as their second cell does not end
    // in .bmp.
    if (cells.size() == 10 && cells[1].ends_with(".bmp")) {
      CorpusFile file;
      file.path = cells[0] + "/" + cells[1];
      file.expected = ExpectationOf(cells[3], cells[8], cells[9]);
      std::tie(file.width, file.height) = Dimensions(cells[6]);
      files.push_back(file);
    } else if (cells.size() == 5 && cells[1].ends_with(".rgb")) {
      references[cells[0] + "/" + cells[2]] = cells[0] + "/" + cells[1];
    } else if (line.find("also applies to") != std::string::npos) {
      const std::vector<std::string> names = Quoted(line);
      // The first name is the rendering, the others are bitmaps that share it. They are used as
      // written, without a directory put in front.
      for (std::size_t i = 1; i < names.size(); ++i) references[names[i]] = names[0];
    }
  }
  // A second pass, because a rendering may be listed after its bitmap. Files without one keep the
  // reference they were created with.
  for (CorpusFile& file : files)
    if (const auto it = references.find(file.path); it != references.end()) file.reference = it->second;
  return files;
}

Picture PictureFromRgbFile(const std::filesystem::path& file, int width, int height) {
  const std::vector<std::uint8_t> rgb = ReadFile(file);
  // The cast comes first so that the product is computed in size_t. The file has no header: 2 x 2
  // pixels are exactly 12 bytes.
  if (rgb.size() != static_cast<std::size_t>(width) * height * 3)
    throw std::runtime_error(file.string() + " is not " + std::to_string(width) + " x " +
                             std::to_string(height) + " pixels");
  Picture picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* rgb_pixel = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
      std::uint8_t* bgr_pixel = picture.row(y) + 3 * static_cast<std::size_t>(x);
      // The file stores red first and Picture blue first, so the outer channels change places.
      bgr_pixel[0] = rgb_pixel[2];
      bgr_pixel[1] = rgb_pixel[1];
      bgr_pixel[2] = rgb_pixel[0];
    }
  return picture;
}

int MaxChannelDifference(const Picture& a, const Picture& b) {
  // Different sizes are an error, not a large difference.
  if (a.width() != b.width() || a.height() != b.height())
    throw std::runtime_error("pictures of different sizes");
  int largest = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int i = 0; i < 3 * a.width(); ++i)
      largest = std::max(largest, std::abs(int{a.row(y)[i]} - int{b.row(y)[i]}));
  return largest;
}

}  // namespace orvex::testing
