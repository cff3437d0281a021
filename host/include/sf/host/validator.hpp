// The protocol validator: reports what a plug-in sends out of order or
// malformed.
//
// It finds: output before SOSETSECTIONTYPE (SOREPORTERROR alone may come
// first) and SOSETSECTIONTYPE outside SFSTREAMSECTION; begin/end pairs that
// do not balance (tab stops, columns, fields, palette, font table, tables,
// archive info, document properties, sub-documents, polygons, groups,
// transformed groups, text frames, blocks) and definitions outside their
// list; text chunks over 128 bytes, more-flags other than 0 and 1, a
// continuation without a chunk that announced it or a chunk that announced
// one without it following; SO_OBJ_POINTS of more than 128 points, of a
// byte count that is not a multiple of 4, outside a polygon, or totals that
// do not match the SO_OBJ_POLYSTART count; size words of records that do
// not match, byte counts of fixed-size drawing records that do not match;
// null record pointers; database records that do not carry one value per
// field, each through the routine its field's storage names (SOEMITFIELD,
// or SOEMITFIELDTEXT for a long text); a break code outside the table, a break detail
// other than 0 with a code other than 5; a section type outside the table;
// bitmap headers whose band width is not the width, whose constant word is
// not 1, with no lines per band or a depth their flags do not allow
// (BitmapFormOf), more than 2^bits colours for a PALETTE image, and a bitmap
// section whose bands do not make exactly its height by its end break (2 or
// 3; the last band may run past the height) unless SOREPORTERROR was sent
// in it (a plug-in that meets the end of its pixel data reports it and ends
// the image there);
// and what the driver itself noticed (reads that returned without a stop,
// files left open, SFLOCALDOWN giving back another file).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "sf/host/sink.hpp"

namespace sf::host {

class Validator final : public OutputSink {
 public:
  void OnCall(const Call& call) override;
  bool TakesCharRuns() const override { return true; }
  void OnChars(std::span<const uint16_t> chars) override;
  void OnEntry(EntryPoint entry) override;
  void OnReturn(EntryPoint entry, int result) override;
  void OnHostNote(std::string_view note) override;
  // The lists, tables and text chunks open at a place go with its bookmark:
  // a return to a place inside a table expects the table's end.
  std::shared_ptr<const SinkPlace> NotePlace() const override;
  void ReturnedTo(const SinkPlaces& noted) override;
  // Checks what must be closed at the end of the document.
  void Finish();
  const std::vector<std::string>& faults() const { return faults_; }

 private:
  enum Bracket {
    kTabStops,
    kColumns,
    kFields,
    kPalette,
    kFontTable,
    kTable,
    kArchiveInfo,
    kDocProperty,
    kSubdoc,
    kPoly,
    kGroup,
    kXformGroup,
    kTextFrame,
    kBlock,
    kBracketCount
  };
  void Fault(const Call& call, const std::string& what);
  void Open(const Call& call, Bracket b, bool nests);
  void CloseBracket(const Call& call, Bracket b);
  void Inside(const Call& call, Bracket b, const char* what);
  void CheckChunk(const Call& call, bool continuation, int pendingKind);
  void CheckObject(const Call& call);
  void CheckAttr(const Call& call);
  void EndOfSection(const Call& call);
  void CheckBitmap(const Call& call);

  std::vector<std::string> faults_;
  size_t calls_ = 0;
  bool inSection_ = false;        // inside SFSTREAMSECTION
  bool sectionTyped_ = false;     // the current section was announced
  bool firstOfSection_ = false;   // no output yet in this SFSTREAMSECTION
  bool sawCallInEntry_ = false;
  std::array<int, kBracketCount> open_{};
  int pendingMore_ = 0;  // 15 cell text or 18 field text waiting for its continuation
  // Past a section's first call, with no text chunk waiting for more.
  bool MidSection() const { return sectionTyped_ && !firstOfSection_ && pendingMore_ == 0; }
  // The checks of one call (all that OnCall does but count it).
  [[gnu::noinline]] void Check(const Call& call);
  // Checks characters one by one while not MidSection(): how many.
  [[gnu::noinline]] size_t CheckUntilMidSection(std::span<const uint16_t> chars);
  uint32_t polyTotal_ = 0;
  uint32_t polyGot_ = 0;
  // The bitmap of the current section.
  struct Bitmap {
    bool defined = false;
    SoBitmapHeader header{};
    uint64_t colours = 0;  // of the last colour table
    uint64_t lines = 0;    // delivered
    bool errorReported = false;
  };
  Bitmap bitmap_;
  // The database section being read: its fields' storages and the field
  // the next value is for.
  bool database_ = false;
  std::vector<uint16_t> fieldStorages_;
  size_t fieldCursor_ = 0;
  void CheckFieldValue(const Call& call, bool longText);
  struct Noted;
};

}  // namespace sf::host
