#include "planes/picture.h"

#include <span>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "planes/bmp_decode.h"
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
  const QString path = ToQString(file_name);
  const QFileInfo info(path);
  if (!info.exists()) throw BmpLoadError(file_name, "the file does not exist");
  if (info.isDir()) throw BmpLoadError(file_name, "it is a directory, not a bitmap file");
  // A pipe or a device would block the run or never end.
  if (!info.isFile()) throw BmpLoadError(file_name, "it is not a regular file");
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw BmpLoadError(file_name, ToStd(file.errorString()));
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) throw BmpLoadError(file_name, ToStd(file.errorString()));
  return Decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                          static_cast<std::size_t>(bytes.size())),
                file_name);
}

Picture Picture::Decode(std::span<const std::uint8_t> file, const std::string& file_name) {
  const BmpHeaderFacts facts = ProbeBmpHeaders(file, file_name);
  QImage image(facts.width, facts.height, QImage::Format_BGR888);
  if (image.isNull())
    throw BmpLoadError(file_name, "not enough memory for " + std::to_string(facts.width) + " x " +
                                      std::to_string(facts.height) + " pixels");
  image.fill(0);
  DecodeBmpPixels(file, facts, file_name,
                  {image.bits(), static_cast<std::size_t>(image.bytesPerLine())});
  return Picture(std::move(image));
}

void Picture::Save(const std::string& file_name) const {
  const std::vector<std::uint8_t> encoded =
      EncodeBmp24(width(), height(), [this](int y) { return row(y); });

  QSaveFile out(ToQString(file_name));
  const auto fail = [&](const QString& why) {
    throw Error("Cannot save \"" + file_name + "\": " + ToStd(why));
  };
  // Unbuffered, so that a failed write (a full disk) fails here: Qt 6.4 loses the error
  // of a buffered write flushed by commit() and would rename an empty file over the result.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) fail(out.errorString());
  const qint64 written = out.write(reinterpret_cast<const char*>(encoded.data()),
                                   static_cast<qint64>(encoded.size()));
  if (written != static_cast<qint64>(encoded.size())) fail(out.errorString());
  if (!out.commit()) fail(out.errorString());
}

}  // namespace orvex
