#include "ui/design_fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace orvex::ui {
namespace {

// The database names some families with their foundry: "Nimbus Sans [urw]".
QStringList InstalledFamilies() {
  QStringList names;
  for (QString family : QFontDatabase::families()) {
    if (const qsizetype bracket = family.indexOf(QLatin1String(" [")); bracket > 0) family.truncate(bracket);
    names.append(family);
  }
  return names;
}

QFont FirstAvailable(const QStringList& families, QFont::StyleHint hint, int pixel_size) {
  const QStringList installed = InstalledFamilies();
  QFont font;
  font.setStyleHint(hint);
  for (const QString& family : families) {
    if (installed.contains(family, Qt::CaseInsensitive)) {
      font.setFamily(family);
      break;
    }
  }
  font.setPixelSize(pixel_size);
  return font;
}

}  // namespace

QFont FormFont() {
  // The condensed faces come first after the design's own: the captions were fitted to
  // its narrow glyphs, and the wider common faces would not fit some of the boxes.
  return FirstAvailable({"MS Sans Serif", "Microsoft Sans Serif", "DejaVu Sans Condensed",
                         "Liberation Sans Narrow", "Arial Narrow", "Nimbus Sans Narrow", "Tahoma",
                         "Arial", "Liberation Sans", "DejaVu Sans"},
                        QFont::SansSerif, 11);
}

QFont LargeLetterFont() {
  QFont font = FirstAvailable({"Times New Roman", "Liberation Serif", "Nimbus Roman", "Tinos",
                               "DejaVu Serif"},
                              QFont::Serif, 35);
  font.setItalic(true);
  return font;
}

}  // namespace orvex::ui
