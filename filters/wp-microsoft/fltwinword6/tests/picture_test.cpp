// Word for Windows 6 pictures: pictures stored in the document, linked
// pictures and embedded objects of the compound file's "ObjectPool".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder.hpp"

namespace {

using namespace w6test;
using sf::cfb_writer::Node;

// The checks use EXPECT, so a failed read still returns whatever lines were traced; callers assert
// the number of lines before they index. Only SOEMBEDGRAPHIC lines are kept, so text and breaks in
// the document don't affect the counts.
std::vector<std::string> Pictures(const Bytes& bytes, sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  const auto r = Read(bytes, 1082, policy);
  EXPECT_TRUE(r.opened) << r.openResult << " " << r.message;
  EXPECT_EQ(r.end, sf::host::StepResult::Ended) << r.message;
  EXPECT_TRUE(r.faults.empty()) << (r.faults.empty() ? "" : r.faults[0]);
  return sftest::TraceLinesOf(r.lines, {"SOEMBEDGRAPHIC"});
}

// The pieces joined (appended one by one).
template <typename... Parts>
std::string Join(const Parts&... parts) {
  // The fold below appends the parts from left to right, and each part must be something
  // std::string::append takes. Numbers therefore go through std::to_string at the call.
  std::string out;
  (out.append(parts), ...);
  return out;
}

// A first location in a stream of the object's storage, to its end.
std::string InObject(const std::string& storage, const char* stream, int offset) {
  // The trace writes a backslash as two, hence four in the source. The length is 0x0FFFFFFF
  // whatever the stream's real size, here 40 bytes.
  return Join("kind=SO_GRAPHLOC_STREAM path=\"\" stream=\"ObjectPool\\\\", storage, "\\\\", stream, "\" offset=",
              std::to_string(offset), " length=268435455");
}
std::string Storage(const std::string& storage) {
  return Join("kind=SO_GRAPHLOC_STORAGE path=\"\" stream=\"ObjectPool\\\\", storage, "\" offset=0 length=0");
}

// Cuts out the text between the braces that follow which. A missing key gives an empty string, so
// the caller's comparison fails instead of the lookup throwing. The cut ends at the first closing
// brace, so the part must not hold braces of its own.
std::string Location(const std::string& line, const char* which) {
  const std::string key = Join(which, "={");
  const size_t at = line.find(key);
  if (at == std::string::npos) return "";
  const size_t from = at + key.size();
  return line.substr(from, line.find('}', from) - from);
}

// Each case puts one picture into a new document and compares the traced line in pieces: the head,
// the first location, the empty second location and the placement. A head may stop early, since it
// is only searched for as a substring.
TEST(WinWord6Pictures, StoredAndLinked) {
  const std::string longName(80, 'n');
  struct Case {
    const char* what;
    Bytes picture;
    bool compound;
    bool onWindows;
    const char* head;      // fileId to shownWidth
    const char* location;  // kind, path and stream of the first location
    // Counted from where the builder put the picture, so the expected offset is doc.positions[0]
    // plus this value.
    uint32_t dataFrom;     // from the picture's position (none: offset 0)
    uint32_t length;
  };
  const char* stream = "kind=SO_GRAPHLOC_STREAM path=\"\" stream=\"WordDocument\"";
  // The shown size is the size less the crops, then scaled. In the first case (1440 + 50 - 150) *
  // 2 = 2680 and (2880 - 100 - 200) / 2 = 1290. The two cases made elsewhere sit on either side of
  // the limit: 267 bytes lose the first 266 and leave 1, while 266 bytes stay whole.
  const Case cases[] = {
      {"made on Windows: 5000 in the WordDocument stream", StoredPicture(68, 40, 2880, 1440), true, true,
       "fileId=5000 height=1440 width=2880 crop={top=-50 left=100 bottom=150 "
       "right=200} shownHeight=2680 shownWidth=1290",
       stream, 68, 40},
      {"made elsewhere, 267 bytes: moved on by 266", StoredPicture(68, 267, 2880, 1440), true, false,
       "fileId=5004 height=1440 width=2880", stream, 68 + 266, 1},
      {"made elsewhere, 266 bytes: not moved", StoredPicture(68, 266, 2880, 1440), true, false,
       "fileId=5004 height=1440 width=2880", stream, 68, 266},
      {"a document that is not a compound file: the file itself", StoredPicture(68, 40, 2880, 1440), false, true,
       "fileId=5000", "kind=SO_GRAPHLOC_DOCUMENT path=\"\" stream=\"\"", 68, 40},
      {"a short header: goal 1440 x 1440", StoredPicture(8, 10, 0, 0), true, true,
       "fileId=5000 height=1440 width=1440 crop={top=0 left=0 bottom=0 right=0} shownHeight=1440 shownWidth=1440",
       stream, 8, 10},
      {"a linked picture: its name", LinkedPicture(98, "C:\\CHART.WMF"), true, true, "fileId=0 height=1440 width=1440",
       "kind=SO_GRAPHLOC_FILE path=\"C:\\\\CHART.WMF\" stream=\"\"", 0, 0},
      {"kind 94 is linked too; a name keeps 70 characters", LinkedPicture(94, longName), false, true, "fileId=0",
       nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PictureDoc doc = PictureDocument({PictureRun::Stored(c.picture)}, c.onWindows);
    const std::vector<std::string> lines = Pictures(c.compound ? Compound(doc.bytes) : doc.bytes);
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines[0];
    EXPECT_NE(line.find(Join("objectKind=0 flags=0x00000001(SO_GRAPHIC_FIRST) ", c.head)), std::string::npos) << line;
    // A null location marks the long-name case, whose expected path is built here: the first 70 of
    // its 80 letters.
    const std::string location =
        c.location != nullptr ? std::string(c.location)
                              : Join("kind=SO_GRAPHLOC_FILE path=\"", longName.substr(0, 70), "\" stream=\"\"");
    // Linked pictures have neither data offset nor length, and their location starts at 0 of the
    // named file, so the picture's own position must not be added.
    const uint32_t offset = c.length == 0 && c.dataFrom == 0 ? 0 : doc.positions[0] + c.dataFrom;
    EXPECT_EQ(Location(line, "first"),
              Join(location, " offset=", std::to_string(offset), " length=", std::to_string(c.length)));
    EXPECT_EQ(Location(line, "second"), "kind=SO_GRAPHLOC_NONE path=\"\" stream=\"\" offset=0 length=0");
    EXPECT_NE(line.find("placement=0 "), std::string::npos) << line;
  }
}

// The object's number selects a storage of the pool by name, padded to nine digits: 1 gives
// "_000000001". The cases then take away one source of information after another and check what
// the reader falls back to.
TEST(WinWord6Pictures, EmbeddedObjects) {
  const Bytes presentation = Presentation(76);
  const Node meta = Node::Stream("\x03META", Bytes(40, 0x4D));
  const Node pict = Node::Stream("\x03PICT", Bytes(40, 0x50));
  // With a full presentation stream the shown height is 2000 - 20 - 40 = 1940, and the shown width
  // is (3000 - 10 - 30) * 1.5 = 4440.
  const char* fromPresentation =
      "fileId=%s height=2000 width=3000 crop={top=20 left=10 bottom=40 right=30} shownHeight=1940 shownWidth=4440";
  auto head = [&](const char* id) {
    char b[200];
    std::snprintf(b, sizeof b, fromPresentation, id);
    return std::string(b);
  };
  const std::string zeros = "height=0 width=0 crop={top=0 left=0 bottom=0 right=0} shownHeight=0 shownWidth=0";
  struct Case {
    const char* what;
    uint32_t number;
    std::vector<Node> pool;  // the storages in "ObjectPool"
    bool hasPool;
    std::string head;        // fileId to shownWidth
    std::string first;       // the first location
    std::string second;
  };
  // The stream names begin with the byte 3, which the trace prints as the four characters \x03;
  // these are the printed forms.
  const char* pictStream = "\\x03PICT";
  const char* metaStream = "\\x03META";
  // PICT wins when both streams are present. With 46 bytes the width still scales, 3000 * 1.5 =
  // 4500, but the crops and the height's scale read as 0, so the shown height is 0. Without a pool
  // the state's 1440 is cropped to 1440 - 2 - 4 = 1434 and 1440 - 1 - 3 = 1436.
  const Case cases[] = {
      {"a PICT stream: 5004 from offset 0", 1,
       {Node::Storage("_000000001", {Node::Stream("\x03PIC", presentation), meta, pict})}, true, head("5004"),
       InObject("_000000001", pictStream, 0), Storage("_000000001")},
      {"only META: 5000 from offset 8", 1, {Node::Storage("_000000001", {Node::Stream("\x03PIC", presentation), meta})},
       true, head("5000"), InObject("_000000001", metaStream, 8), Storage("_000000001")},
      {"a presentation stream of 46 bytes: the rest is 0", 1,
       {Node::Storage("_000000001", {Node::Stream("\x03PIC", Presentation(46)), meta})}, true,
       "fileId=5000 height=2000 width=3000 crop={top=0 left=0 bottom=0 right=0} shownHeight=0 shownWidth=4500",
       InObject("_000000001", metaStream, 8), Storage("_000000001")},
      {"no sub-storage: still 5000, sizes 0", 1, {Node::Storage("_000000002", {meta})}, true, Join("fileId=5000 ", zeros),
       InObject("_000000001", metaStream, 8), Storage("_000000001")},
      {"no ObjectPool: the picture state's sizes", 1, {}, false,
       "fileId=5000 height=1440 width=1440 crop={top=2 left=1 bottom=4 right=3} shownHeight=1434 shownWidth=1436",
       InObject("_000000001", metaStream, 8), Storage("_000000001")},
      {"a number of ten digits keeps them all", 1234567890u,
       {Node::Storage("_1234567890", {Node::Stream("\x03PIC", presentation), pict})}, true, head("5004"),
       InObject("_1234567890", pictStream, 0), Storage("_1234567890")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A stored picture first gives the picture state its sizes (1440 x
    // 1440 from a short header); the object's run sets scales and crops.
    const PictureDoc doc = PictureDocument({PictureRun::Stored(StoredPicture(8, 4, 0, 0)), PictureRun::Object(c.number)});
    std::vector<Node> others;
    if (c.hasPool) others.push_back(Node::Storage("ObjectPool", c.pool));
    const std::vector<std::string> lines = Pictures(Compound(doc.bytes, "WordDocument", others));
    // The stored picture gives the first line and the object the second, so the checks below look
    // at lines[1].
    ASSERT_EQ(lines.size(), 2u);
    const std::string& line = lines[1];
    EXPECT_NE(line.find(Join("objectKind=2 flags=0x00000005(SO_GRAPHIC_FIRST|SO_GRAPHIC_OBJECT) ", c.head)),
              std::string::npos)
        << line;
    EXPECT_EQ(Location(line, "first"), c.first);
    EXPECT_EQ(Location(line, "second"), c.second);
  }
}

// Data and object runs and a position of 0 send nothing; a picture goes out
// once per run however the read is paced.
TEST(WinWord6Pictures, RunsThatSendNothing) {
  // Four runs of which only the stored picture may send: two flagged runs with codes 71 and 118,
  // and an object whose number is 0. The single line expected below is the stored picture's.
  const PictureDoc doc = PictureDocument({PictureRun::Stored(StoredPicture(8, 4, 0, 0)), PictureRun::Flagged(71),
                                          PictureRun::Flagged(118), PictureRun::Object(0)});
  for (auto policy : {sf::host::BreakPolicy::Sections(), sf::host::BreakPolicy::Every()}) {
    EXPECT_EQ(Pictures(Compound(doc.bytes), policy).size(), 1u);
  }
}

}  // namespace
