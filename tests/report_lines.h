#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <gtest/gtest.h>

namespace orvex::testing {

// The lines of a `--report` file, each parsed; a line that is no JSON object fails the
// test.
inline std::vector<QJsonObject> ReportLines(const std::filesystem::path& report) {
  std::vector<QJsonObject> lines;
  std::ifstream in(report);
  for (std::string line; std::getline(in, line);) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
    lines.push_back(document.object());
  }
  return lines;
}

}  // namespace orvex::testing
