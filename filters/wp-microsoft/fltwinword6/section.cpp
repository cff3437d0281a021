// The sections: the section table gives (count + 1) character positions
// (section k covers CP[k] to CP[k + 1]), then count entries of 12 bytes,
// each 16 bits not read and the file position of the section's
// properties (-1: none), a 16-bit length and a modifier list. The margins
// of the section the text is in are sent at each read's start and when
// the text crosses into the next section.
#include <algorithm>

#include "winword6.hpp"

namespace winword6 {

namespace {

constexpr uint32_t kSectionEntry = 12;
// The bytes of a section's properties read: the margin codes stand at
// their start, and a table of many sections over the same bytes would
// otherwise read the document again for each.
constexpr uint16_t kSectionListMost = 1024;

// Where section save.section ends.
void LoadEnd(Doc& d) {
  State& s = d.state;
  const uint16_t k = d.save.section;
  if (k >= s.sectionCount) {
    s.sectionEnd = s.h.mainLength;
    return;
  }
  s.src.Seek(s.h.sectionPos + 4u * (k + 1u));
  s.sectionEnd = s.src.Dword();
}

// The margins of section save.section (the defaults past the table); the
// properties last applied are not read again.
void LoadMargins(Doc& d) {
  State& s = d.state;
  wordcommon::Source& src = s.src;
  const uint16_t k = d.save.section;
  uint32_t properties = 0xFFFFFFFFu;
  if (k < s.sectionCount) {
    src.Seek(s.h.sectionPos + 4u * (s.sectionCount + 1u) + kSectionEntry * k + 2u);
    properties = src.Dword();
  }
  if (properties >= src.dataEnd) properties = 0xFFFFFFFFu;
  if (s.sectionMarginsValid && properties == s.sectionProperties) return;
  s.sectionMarginsValid = true;
  s.sectionProperties = properties;
  s.leftMargin = kDefaultMargin;
  s.rightMargin = kDefaultMargin;
  s.pageWidth = kPageWidth;
  if (properties == 0xFFFFFFFFu) return;
  src.Seek(properties);
  const uint16_t length = std::min(src.Word(), kSectionListMost);
  CharState chr;
  ParaState para;
  Target t{chr, para, nullptr};
  t.section = true;
  ApplyStreamList(d, length, t);
}

// From section save.section on, the first that ends after cp (a section
// that ends before it, in a table out of order, is passed over unread).
void EnterFrom(Doc& d, uint32_t cp) {
  State& s = d.state;
  LoadEnd(d);
  while (s.sectionEnd <= cp && s.sectionEnd < s.h.mainLength && d.save.section < s.sectionCount) {
    ++d.save.section;
    LoadEnd(d);
  }
  LoadMargins(d);
}

void Send(Doc& d) {
  const State& s = d.state;
  d.out.SetMargins(s.leftMargin, s.pageWidth - s.rightMargin);
}

}  // namespace

void ReadSectionTable(Doc& d) {
  State& s = d.state;
  s.sectionCount = 0;
  if (s.h.sectionLen < 4 || s.h.sectionPos >= s.src.dataEnd) return;
  // No more sections than the table's bytes inside the data hold.
  const uint32_t length = std::min(s.h.sectionLen, s.src.dataEnd - s.h.sectionPos);
  s.sectionCount = static_cast<uint16_t>(std::min<uint32_t>((length - 4) / 16, 0xFFFF));
}

void SendSectionMargins(Doc& d, uint32_t cp) {
  if (d.save.section < d.state.sectionCount) ++d.save.section;
  EnterFrom(d, cp);
  Send(d);
}

void EnterSection(Doc& d, uint32_t cp) {
  State& s = d.state;
  d.save.section = std::min(d.save.section, s.sectionCount);
  s.sectionMarginsValid = false;
  // A read that resumes where a section ends (a stop at its last
  // paragraph mark) is in the next one.
  EnterFrom(d, cp);
  Send(d);
}

}  // namespace winword6
