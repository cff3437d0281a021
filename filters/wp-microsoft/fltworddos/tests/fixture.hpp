// Small Word for DOS and Write documents and style sheets built in memory,
// and a reader that drives the plug-in through the host.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/trace.hpp"
#include "sf/host/validator.hpp"

namespace wdtest {

inline constexpr uint16_t kWord4 = 1000;
inline constexpr uint16_t kWrite = 1047;
inline constexpr uint16_t kWord5 = 1001;
inline constexpr uint16_t kWord6 = 1076;

using Bytes = std::vector<uint8_t>;

// A run of characters or paragraphs up to a text offset (from the start of
// the text), with its own property or none.
struct Run {
  uint32_t end;
  std::optional<Bytes> prop;
  bool newPage = false;  // begins a new property page
};

struct DocSpec {
  uint16_t fileId = kWord5;
  std::string text;
  std::vector<Run> chars;  // empty: one run without a property
  std::vector<Run> paras;
  std::string styleName;
  bool password = false;
  uint8_t fontFlag = 1;          // header byte 116; 0, 4, 7 or 9: own font table
  Bytes fontTable;               // Write and Word 6: the table's bytes
  std::vector<std::string> summary;  // title, author, keywords, comments
  std::vector<uint32_t> sections;    // section table starts (relative to the text)
};

Bytes BuildDocument(const DocSpec& spec);

struct StyleSpec {
  uint8_t code;
  std::optional<Bytes> charProp;
  std::optional<Bytes> paraProp;
};
Bytes BuildStyleSheet(const std::vector<StyleSpec>& styles);

// Paragraph properties.
Bytes TableCell(uint16_t place, bool endsCell, uint16_t width, uint16_t colours = 0,
                uint8_t borderWidths = 0, uint8_t flags16 = 0, uint8_t flags17 = 0);

// A whole read through the host: the trace and how it ended.
struct Result {
  bool opened = false;
  int16_t openResult = 0;
  OpenInfo info{};
  sf::host::StepResult end = sf::host::StepResult::Failed;
  int16_t failureCode = 0;
  std::vector<std::string> lines;
  std::vector<std::string> faults;  // what the host's validator found
  int reads = 0;
};

Result Read(const Bytes& bytes, uint16_t fileId,
            sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections(),
            const std::optional<std::filesystem::path>& directory = std::nullopt,
            const std::string& path = "doc.doc");

std::shared_ptr<sf::host::Plugin> LoadPlugin();

// Lines that begin with one of the names.
std::vector<std::string> Only(const std::vector<std::string>& lines,
                              std::initializer_list<const char*> names);
// The content that must not depend on the pacing of the reads.
std::vector<std::string> Content(const std::vector<std::string>& lines);
// Characters and breaks as text.
std::string PlainText(const std::vector<std::string>& lines);
bool Has(const std::vector<std::string>& lines, const std::string& fragment);

}  // namespace wdtest
