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

// The margins of section save.section and where it ends.
void LoadSection(Doc& d) {
  State& s = d.state;
  wordcommon::Source& src = s.src;
  s.leftMargin = kDefaultMargin;
  s.rightMargin = kDefaultMargin;
  s.pageWidth = kPageWidth;
  const uint16_t k = d.save.section;
  if (k >= s.sectionCount) {
    s.sectionEnd = s.h.mainLength;
    return;
  }
  src.Seek(s.h.sectionPos + 4u * (k + 1u));
  s.sectionEnd = src.Dword();
  src.Seek(s.h.sectionPos + 4u * (s.sectionCount + 1u) + kSectionEntry * k + 2u);
  const uint32_t properties = src.Dword();
  if (properties == 0xFFFFFFFFu || properties >= src.dataEnd) return;
  src.Seek(properties);
  const uint16_t length = src.Word();
  CharState chr;
  ParaState para;
  Target t{chr, para, nullptr};
  t.section = true;
  ApplyStreamList(d, length, t);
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

void SendSectionMargins(Doc& d) {
  if (d.save.section < d.state.sectionCount) ++d.save.section;
  LoadSection(d);
  Send(d);
}

void EnterSection(Doc& d, uint32_t cp) {
  State& s = d.state;
  d.save.section = std::min(d.save.section, s.sectionCount);
  LoadSection(d);
  // A read that resumes where a section ends (a stop at its last
  // paragraph mark) is in the next one; a section that ends before it
  // began (a table out of order) is passed over.
  while (s.sectionEnd <= cp && s.sectionEnd < s.h.mainLength && d.save.section < s.sectionCount) {
    ++d.save.section;
    LoadSection(d);
  }
  Send(d);
}

}  // namespace winword6
