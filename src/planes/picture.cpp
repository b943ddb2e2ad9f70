#include "planes/picture.h"

#include <span>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>

#include "planes/bmp_format.h"
#include "support/error.h"

namespace orvex {
namespace {

QString ToQString(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

std::string ToStd(const QString& s) { return s.toUtf8().toStdString(); }

}  // namespace

Picture::Picture(int width, int height) : image_(width, height, QImage::Format_BGR888) {
  if (image_.isNull() && width > 0 && height > 0)
    throw Error("Not enough memory for a picture of " + std::to_string(width) + " x " +
                std::to_string(height) + " pixels");
  image_.fill(0);
}

Picture Picture::Load(const std::string& file_name) {
  QFile file(ToQString(file_name));
  if (!QFileInfo::exists(file.fileName()))
    throw Error("Cannot load \"" + file_name + "\": the file does not exist");
  if (!file.open(QIODevice::ReadOnly))
    throw Error("Cannot load \"" + file_name + "\": " + ToStd(file.errorString()));
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw Error("Cannot load \"" + file_name + "\": " + ToStd(file.errorString()));

  const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                           static_cast<std::size_t>(bytes.size()));
  const BmpHeaderFacts facts = ProbeBmpHeaders(view, file_name);

  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "bmp");
  // The headers were checked against the file size above, so the decoder's own
  // allocation cap would only refuse large genuine photos.
  reader.setAllocationLimit(0);
  QImage decoded = reader.read();
  if (decoded.isNull())
    throw Error("Cannot load \"" + file_name + "\": the bitmap cannot be decoded (" +
                ToStd(reader.errorString()) + ")");
  if (decoded.width() != facts.width || decoded.height() != facts.height)
    throw Error("Cannot load \"" + file_name + "\": the decoded size does not match the header");
  QImage converted = decoded.convertToFormat(QImage::Format_BGR888);
  if (converted.isNull())
    throw Error("Cannot load \"" + file_name + "\": not enough memory to convert it to 24 bits");
  return Picture(std::move(converted));
}

void Picture::Save(const std::string& file_name) const {
  const std::vector<std::uint8_t> encoded =
      EncodeBmp24(width(), height(), [this](int y) { return row(y); });

  QSaveFile out(ToQString(file_name));
  const auto fail = [&](const QString& why) {
    throw Error("Cannot save \"" + file_name + "\": " + ToStd(why));
  };
  if (!out.open(QIODevice::WriteOnly)) fail(out.errorString());
  const qint64 written = out.write(reinterpret_cast<const char*>(encoded.data()),
                                   static_cast<qint64>(encoded.size()));
  if (written != static_cast<qint64>(encoded.size())) fail(out.errorString());
  if (!out.commit()) fail(out.errorString());
}

}  // namespace orvex
