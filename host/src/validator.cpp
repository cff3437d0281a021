/*
 * Follows the calls made while a document is streamed and adds a line to faults_ when one breaks a
 * rule of order, size or count; a fault never stops the checking. OnCall counts a call and hands
 * it to Check, which tests the section and text-chunk rules, then picks the test for that routine.
 * Brackets, polygon points, field values and bitmap lines are tallied in members as calls arrive
 * and compared at the matching end. OnEntry and OnReturn mark where a section begins and ends.
 * NotePlace copies the tallies and ReturnedTo puts them back, after OnEntry has cleared them for a
 * seek. Finish belongs after the last call.
 */
#include "sf/host/validator.hpp"

#include <initializer_list>

#include "sf/host/image.hpp"

namespace sf::host {

namespace {

// An announced count is built from two bytes and reaches 65535 at the most, so this value cannot
// be mistaken for one.
constexpr uint32_t kAnyPoints = 0xFFFFFFFFu;  // a polygon whose count is not announced
constexpr size_t kMaxGroupEntries = 2;     // transform entries a group header may carry

// Indexed by the Bracket values, so the order must stay that of the enumeration, with one name for
// each value below kBracketCount: EndOfSection walks the whole range.
constexpr const char* kBracketNames[] = {
    "tab-stop list", "column list", "field list", "palette", "font table", "table",
    "archive info", "document property", "sub-document", "polygon", "group",
    "transformed group", "text frame", "block"};

bool KnownBreak(int64_t code) {
  return (code >= SO_BREAK_PARAGRAPH && code <= SO_BREAK_VECTORRECORD) ||
         code == SO_BREAK_ROWEND || code == SO_BREAK_CELLEND;
}

bool KnownSection(int64_t type) {
  return type == SO_SECTION_TEXT || type == SO_SECTION_SHEET || type == SO_SECTION_DATABASE ||
         type == SO_SECTION_BITMAP || type == SO_SECTION_ARCHIVE || type == SO_SECTION_VECTOR;
}

bool OneOf(size_t value, std::initializer_list<size_t> allowed) {
  for (size_t a : allowed) {
    if (a == value) return true;
  }
  return false;
}

}  // namespace

// The number in the message counts from 1, because OnCall has raised calls_ before a check can
// fail.
void Validator::Fault(const Call& call, const std::string& what) {
  const char* name = RoutineName(call.id);
  faults_.push_back("call " + std::to_string(calls_) + " (" + (name != nullptr ? name : "?") +
                    "): " + what);
}

void Validator::OnHostNote(std::string_view note) { faults_.push_back("host: " + std::string(note)); }

// Must come before the calls of the entry it announces. firstOfSection_ stays true until Check
// meets a call that is neither an error report nor a drawing attribute sent ahead of the section
// type.
void Validator::OnEntry(EntryPoint entry) {
  sawCallInEntry_ = false;
  if (entry == EntryPoint::StreamSection) {
    inSection_ = true;
    firstOfSection_ = true;
  }
  // The section type, the field list and bitmap_ are left as they are. ReturnedTo has to run after
  // this, or the tallies it restores would be wiped again.
  if (entry == EntryPoint::StreamSeek) {
    // A return to a place: what was open belongs to the reading left behind.
    open_.fill(0);
    pendingMore_ = 0;
    polyTotal_ = polyGot_ = 0;
    fieldCursor_ = 0;
  }
}

// A copy of the tallies that depend on the position in the stream. A tally added to the validator
// that must survive a return belongs here, in NotePlace and in ReturnedTo alike. The section type
// and the field list are not kept, so a restored fieldCursor is measured against the list held at
// that time.
struct Validator::Noted final : SinkPlace {
  std::array<int, kBracketCount> open{};
  size_t fieldCursor = 0;
  int pendingMore = 0;
  uint32_t polyTotal = 0;
  uint32_t polyGot = 0;
  Bitmap bitmap;
};

std::shared_ptr<const SinkPlace> Validator::NotePlace() const {
  auto noted = std::make_shared<Noted>();
  noted->open = open_;
  noted->pendingMore = pendingMore_;
  noted->polyTotal = polyTotal_;
  noted->polyGot = polyGot_;
  noted->fieldCursor = fieldCursor_;
  noted->bitmap = bitmap_;
  return noted;
}

// The list may hold places of other kinds, so the cast picks out the first one made by NotePlace
// here. With none in the list the state stays as it was.
void Validator::ReturnedTo(const SinkPlaces& noted) {
  for (const auto& place : noted) {
    if (const auto* mine = dynamic_cast<const Noted*>(place.get())) {
      open_ = mine->open;
      pendingMore_ = mine->pendingMore;
      polyTotal_ = mine->polyTotal;
      polyGot_ = mine->polyGot;
      fieldCursor_ = mine->fieldCursor;
      bitmap_ = mine->bitmap;
      return;
    }
  }
}

void Validator::OnReturn(EntryPoint entry, int /*result*/) {
  if (entry == EntryPoint::StreamSection) {
    inSection_ = false;
    // Still set here, the flag means that Check saw nothing in this section but error reports or
    // early attributes. A type announced for an earlier section must not then count for output
    // that follows.
    if (firstOfSection_) sectionTyped_ = false;
  }
}

// The count goes up even after a fault. Two SO_BEGINTABLE with one SO_ENDTABLE thus give two
// messages: the second begin is reported at once, and the count of 1 that is left is reported by
// EndOfSection.
void Validator::Open(const Call& call, Bracket b, bool nests) {
  if (open_[b] > 0 && !nests) Fault(call, std::string(kBracketNames[b]) + " begins again before it ends");
  ++open_[b];
}

// A stray end is reported and otherwise ignored. The count never drops below zero, so the stray
// end cannot cancel a begin that comes later.
void Validator::CloseBracket(const Call& call, Bracket b) {
  if (open_[b] == 0) {
    Fault(call, std::string(kBracketNames[b]) + " ends without having begun");
    return;
  }
  --open_[b];
}

void Validator::Inside(const Call& call, Bracket b, const char* what) {
  if (open_[b] == 0) Fault(call, std::string(what) + " outside a " + kBracketNames[b]);
}

// Gives one fault for each kind of bracket left open, whatever its depth: three open groups make
// one message. The tallies are then cleared, so that the next section does not report them again.
void Validator::EndOfSection(const Call& call) {
  for (int b = 0; b < kBracketCount; ++b) {
    if (open_[static_cast<size_t>(b)] > 0) {
      Fault(call, std::string(kBracketNames[b]) + " still open at the end of the section");
    }
  }
  open_.fill(0);
  polyTotal_ = polyGot_ = 0;
  bitmap_ = Bitmap{};
}

// At the header, the end of the colour table and the section's end break.
void Validator::CheckBitmap(const Call& call) {
  Bitmap& b = bitmap_;
  // A reference into bitmap_, not a copy: once the new header is stored below, h shows the new
  // values, and the header tests rely on that.
  const SoBitmapHeader& h = b.header;
  if (call.id == SO_DEFINEBITMAP) {
    // Check has already reported the null record, and there is nothing to read from it.
    if (call.recordNull) return;
    b.defined = true;
    b.header = call.As<SoBitmapHeader>();
    // Lines are counted from the header on, so a second header in the same section starts from
    // zero.
    b.lines = 0;
    if (h.bandWidth != h.width) {
      Fault(call, "band width " + std::to_string(h.bandWidth) + " is not the width " + std::to_string(h.width));
    }
    if (h.one != 1) Fault(call, "the constant word is " + std::to_string(h.one) + " (expected 1)");
    if (h.linesPerBand == 0) Fault(call, "no lines per band");
    std::string why;
    if (!BitmapFormOf(h.flags, h.bitsPerPixel, &why)) Fault(call, "bitmap of no pixel form: " + why);
    return;
  }
  if (!b.defined) return;
  if (call.id == SO_ENDPALETTE) {
    // The test for fewer than 32 bits keeps the shift within 64 bits. With 4 bits per pixel the
    // limit is 1 << 4 = 16, so a palette of 17 entries is a fault and one of 16 is not.
    if ((h.flags & SO_BITMAP_PALETTE) != 0 && h.bitsPerPixel < 32 && b.colours > (uint64_t{1} << h.bitsPerPixel)) {
      Fault(call, std::to_string(b.colours) + " palette entries for " + std::to_string(h.bitsPerPixel) +
                      " bits per pixel (at most " + std::to_string(uint64_t{1} << h.bitsPerPixel) + ")");
    }
    return;
  }
  // The end break: a section that reported an error may end early.
  if (b.errorReported || h.linesPerBand == 0) return;
  // Lines arrive in whole bands, so the last band may run past the height by less than one band.
  // For a height of 100 and 16 lines per band, 6 bands give 96 lines and are too few, 7 give 112
  // and pass with 12 to spare, and 8 give 128, where the excess of 28 is a band or more and is a
  // fault.
  if (b.lines < h.height) {
    Fault(call, "the bitmap ends after " + std::to_string(b.lines) + " of its " + std::to_string(h.height) +
                    " lines");
  } else if (b.lines - h.height >= h.linesPerBand) {
    Fault(call, "the bitmap has " + std::to_string(b.lines) + " lines for its height " +
                    std::to_string(h.height));
  }
}

// pendingKind is the id of the routine that starts such a text, and the starting call and its
// continuation both pass it. pendingMore_ holds that id instead of a plain flag, so a field
// continuation after a cell chunk is caught here, although Check lets both continuation routines
// through.
void Validator::CheckChunk(const Call& call, bool continuation, int pendingKind) {
  const int64_t count = call.arg(0);
  const int64_t more = call.arg(1);
  if (count > SO_TEXTCHUNK_MAX) Fault(call, "text chunk of " + std::to_string(count) + " bytes (at most 128)");
  if (more != 0 && more != 1) Fault(call, "more-flag " + std::to_string(more) + " (0 or 1)");
  if (call.dataNull && count != 0) Fault(call, "null text with a count of " + std::to_string(count));
  if (continuation && pendingMore_ != pendingKind) Fault(call, "continuation without a chunk that announced it");
  // A flag other than 0 or 1 is reported above but still counts as announcing more. A flag of 0
  // ends the chain.
  pendingMore_ = more != 0 ? pendingKind : 0;
}

// fieldCursor_ is the index of the next expected value, and the storage at that index decides
// which routine must send it. The cursor moves on after a fault too, so later values keep their
// places. With 3 fields, a fourth value is reported as field 4 of a record of 3, and the record
// break then reports 4 values for 3 fields.
void Validator::CheckFieldValue(const Call& call, bool longText) {
  if (!database_) return;
  if (fieldCursor_ >= fieldStorages_.size()) {
    Fault(call, "a value for field " + std::to_string(fieldCursor_ + 1) + " of a record of " +
                    std::to_string(fieldStorages_.size()) + " field(s)");
  } else if ((fieldStorages_[fieldCursor_] == SO_STORAGE_LONGTEXT) != longText) {
    Fault(call, "field " + std::to_string(fieldCursor_ + 1) +
                    (longText ? " is not a long text" : " is a long text, sent through SOEMITFIELDTEXT"));
  }
  ++fieldCursor_;
}

// The object code is in the first argument and the byte count in the second. Words in the data are
// put together from single bytes, low byte first, so the result does not depend on alignment or on
// the byte order of the machine. A code without a case gets just the null-data test at the end.
void Validator::CheckObject(const Call& call) {
  const auto code = call.arg(0);
  const auto count = static_cast<size_t>(call.arg(1));
  auto expect = [&](std::initializer_list<size_t> sizes) {
    if (!OneOf(count, sizes)) Fault(call, "byte count " + std::to_string(count) + " does not fit the object");
  };
  switch (code) {
    case SO_OBJ_ARC: case SO_OBJ_CHORD: case SO_OBJ_PIE: case SO_OBJ_ARC2: expect({16}); break;
    case SO_OBJ_ELLIPSE: case SO_OBJ_RECTANGLE: case SO_OBJ_BLOCKSTART: case SO_OBJ_FLOODFILL:
    case SO_OBJ_PIXEL: case SO_OBJ_LINE: case SO_OBJ_ARC3TO: case SO_OBJ_WEDGEHERE: expect({8}); break;
    case SO_OBJ_POLYSTART:
      expect({4});
      if (open_[kPoly] > 0) Fault(call, "polygon begins again before it ends");
      // Set to 1, not counted up as Open does: a second start replaces the first polygon, and a
      // single end closes it.
      open_[kPoly] = 1;
      if (call.data.size() >= 4 && (call.data[0] | (call.data[1] << 8)) == SO_POLY_FROMCURRENT) {
        polyTotal_ = kAnyPoints;  // a path from the current point takes any number
      } else {
        // The second word is the number of points to come. Bytes 0x2C 0x01 announce 300 points,
        // which need at least three SO_OBJ_POINTS calls, such as 128 + 128 + 44. Data too short to
        // hold the word counts as 0.
        polyTotal_ = call.data.size() >= 4 ? static_cast<uint32_t>(call.data[2] | (call.data[3] << 8)) : 0;
      }
      polyGot_ = 0;
      break;
    case SO_OBJ_POINTS: {
      Inside(call, kPoly, "points");
      if (count % 4 != 0) Fault(call, "byte count " + std::to_string(count) + " is not a whole number of points");
      const size_t points = count / 4;
      if (points > SO_POINTS_MAX) Fault(call, std::to_string(points) + " points in one call (at most 128)");
      // The points are added even when the call was faulted, and a part of a point is dropped: 10
      // bytes count as 2 points.
      polyGot_ += static_cast<uint32_t>(points);
      break;
    }
    case SO_OBJ_POLYDONE:
      expect({0});
      if (open_[kPoly] == 0) {
        Fault(call, "polygon ends without having begun");
      } else if (polyTotal_ != kAnyPoints && polyGot_ != polyTotal_) {
        Fault(call, "polygon announced " + std::to_string(polyTotal_) + " points but " +
                        std::to_string(polyGot_) + " came");
      }
      // Closed whatever the outcome, so a wrong point count is not followed by a polygon still
      // open at the section's end.
      open_[kPoly] = 0;
      break;
    case SO_OBJ_GROUPSTART:
    case SO_OBJ_XFORMGROUPSTART: {
      // The flag word counts the transform entries appended to the header.
      if (count < sizeof(SoGroupStart) || (count - sizeof(SoGroupStart)) % sizeof(SoTransformEntry) != 0) {
        Fault(call, "byte count " + std::to_string(count) + " does not fit the object");
      } else if (call.data.size() >= sizeof(SoGroupStart)) {
        const auto entries = static_cast<size_t>(call.data[10] | (call.data[11] << 8));
        if (entries > kMaxGroupEntries) {
          Fault(call, "group flag word " + std::to_string(entries) + " (0 to 2)");
        } else if (count != sizeof(SoGroupStart) + entries * sizeof(SoTransformEntry)) {
          Fault(call, "group of " + std::to_string(count) + " bytes does not fit its flag word " +
                          std::to_string(entries));
        }
      }
      if (call.data.size() >= 2 && (call.data[0] | (call.data[1] << 8)) != 12) {
        Fault(call, "group header size word is not 12");
      }
      // The group is opened even when its header was faulted, so that its end finds a begin. Plain
      // and transformed groups have separate counts, and both may nest.
      Open(call, code == SO_OBJ_GROUPSTART ? kGroup : kXformGroup, true);
      break;
    }
    case SO_OBJ_GROUPDONE: expect({0}); CloseBracket(call, kGroup); break;
    case SO_OBJ_XFORMGROUPDONE: expect({0}); CloseBracket(call, kXformGroup); break;
    // Needs an open plain group; a transformed group alone does not satisfy it.
    case SO_OBJ_SUBPATHDONE: expect({0}); Inside(call, kGroup, "sub-path end"); break;
    case SO_OBJ_GROUPPAINT: expect({2}); break;
    case SO_OBJ_ROUNDRECT: case SO_OBJ_ANGLEARC: case SO_OBJ_CHORDANGLES: case SO_OBJ_PIEANGLES:
    case SO_OBJ_ANGLEARC2: case SO_OBJ_ARC3POINT: case SO_OBJ_PIE3POINT: case SO_OBJ_CHORD3POINT:
    case SO_OBJ_ELLIPSECDP: expect({12}); break;
    case SO_OBJ_MOVETO: case SO_OBJ_LINETO: case SO_OBJ_RECTTO: case SO_OBJ_ELLIPSEHERE: expect({4}); break;
    case SO_OBJ_CENTERARC: expect({6}); break;
    case SO_OBJ_ELLIPARC: case SO_OBJ_ELLIPPIE: case SO_OBJ_ELLIPCHORD: expect({20}); break;
    case SO_OBJ_TEXTFRAMESTART: expect({18}); Open(call, kTextFrame, false); break;
    case SO_OBJ_TEXTFRAMEDONE: expect({0}); CloseBracket(call, kTextFrame); break;
    case SO_OBJ_BLOCKDONE: expect({0}); CloseBracket(call, kBlock); break;
    case SO_OBJ_TEXTLINEDONE: expect({0}); Inside(call, kTextFrame, "text line end"); break;
    case SO_OBJ_TEXTRUN: Inside(call, kTextFrame, "text run"); break;
    default: break;
  }
  // The size of a block start is tested above together with the other 8-byte objects, so its
  // bracket is opened here.
  if (code == SO_OBJ_BLOCKSTART) Open(call, kBlock, true);
  if (call.dataNull && count != 0) Fault(call, "null data with a count of " + std::to_string(count));
}

// Tests the byte count against the size of the record or value that the attribute code calls for.
// Attributes without a case get just the null-data test.
void Validator::CheckAttr(const Call& call) {
  const auto code = call.arg(0);
  const auto count = static_cast<size_t>(call.arg(1));
  auto expect = [&](size_t size) {
    if (count != size) Fault(call, "byte count " + std::to_string(count) + " does not fit the attribute");
  };
  switch (code) {
    case SO_DRAWATTR_FONT: expect(sizeof(SoLogFont)); break;
    case SO_DRAWATTR_PEN: expect(sizeof(SoPen)); break;
    case SO_DRAWATTR_BRUSH: expect(sizeof(SoBrush)); break;
    case SO_DRAWATTR_TEXTCOLOR: case SO_DRAWATTR_BKCOLOR: case SO_DRAWATTR_PARASPACING: expect(4); break;
    case SO_DRAWATTR_FILLMODE: case SO_DRAWATTR_CHAREXTRA: case SO_DRAWATTR_BKMODE: case SO_DRAWATTR_CLIP:
    case SO_DRAWATTR_COORDMODE: case SO_DRAWATTR_TEXTALIGN: expect(2); break;
    case SO_DRAWATTR_PARAINDENTS: expect(6); break;
    case SO_DRAWATTR_TRANSFORM:
      // The first word counts the 28-byte entries that follow it: 2 entries need 2 + 56 = 58
      // bytes. Data too short to hold that word has no expected size.
      if (call.data.size() >= 2) expect(2 + 28u * static_cast<size_t>(call.data[0] | (call.data[1] << 8)));
      break;
    default: break;
  }
  if (call.dataNull && count != 0) Fault(call, "null data with a count of " + std::to_string(count));
}

void Validator::OnCall(const Call& call) {
  ++calls_;
  sawCallInEntry_ = true;
  // The common cases, a character, a special character or a paragraph's
  // end in the middle of a section, have nothing to check.
  const bool plain = call.id == SO_EMITCHAR || call.id == SO_EMITSPECIAL ||
                     (call.id == SO_BREAK && call.arg(0) == SO_BREAK_PARAGRAPH && call.arg(1) == 0);
  // Outside the middle of a section even these calls must go through Check, which reports output
  // without a section type and clears firstOfSection_. A paragraph break with a non-zero detail is
  // not plain, since Check reports the detail.
  if (plain && MidSection()) return;
  Check(call);
}

// The order matters: the section and chunk rules are settled first, because the tests by routine
// use the section type and replace pendingMore_.
void Validator::Check(const Call& call) {
  // Taken before the flag is cleared below, since the section tests need to know its state when
  // this call arrived.
  const bool first = firstOfSection_;
  // Drawing attributes sent before the section type belong to that section.
  const bool preamble = call.id == SO_SETDRAWATTR && inSection_ && first && !sectionTyped_;
  // An error report does not use up the first place, so the section type may still follow it. A
  // character sent first does use it up: it is reported as output before the type, and the type
  // after it as not being the first call.
  if (call.id != SO_REPORTERROR && !preamble) firstOfSection_ = false;

  // Section announcement.
  if (call.id == SO_SETSECTIONTYPE) {
    if (!inSection_) Fault(call, "section type outside SFSTREAMSECTION");
    else if (!first) Fault(call, "section type is not the first call of SFSTREAMSECTION");
    if (!KnownSection(call.arg(0))) Fault(call, "section type " + std::to_string(call.arg(0)) + " is not in the table");
    sectionTyped_ = true;
    database_ = call.arg(0) == SO_SECTION_DATABASE;
    // Fields belong to the section that defines them, so a new type starts with an empty list.
    fieldStorages_.clear();
    fieldCursor_ = 0;
  } else if (call.id != SO_REPORTERROR && !preamble && (!sectionTyped_ || (inSection_ && first))) {
    // A type announced earlier does not cover a new SFSTREAMSECTION: there, the first call is
    // faulted even when sectionTyped_ is still true.
    Fault(call, "output before SOSETSECTIONTYPE");
    sectionTyped_ = true;  // once is enough
  }

  // A chunk that announced more must be followed by its continuation.
  if (pendingMore_ != 0 && call.id != SO_EMITCELLTEXTMORE && call.id != SO_EMITFIELDTEXTMORE) {
    Fault(call, "a text chunk announced more but this call followed");
    // Forgotten after one message, or each later call would be reported as well.
    pendingMore_ = 0;
  }

  auto size = [&](size_t expected, uint64_t actual) {
    if (actual != expected) {
      Fault(call, "size word " + std::to_string(actual) + " (expected " + std::to_string(expected) + ")");
    }
  };
  // Reported once here for all routines. The tests for a null record further down just keep its
  // fields from being read.
  if (call.recordNull) Fault(call, "null record pointer");

  switch (call.id) {
    case SO_BEGINTABSTOPS: Open(call, kTabStops, false); break;
    case SO_ENDTABSTOPS: CloseBracket(call, kTabStops); break;
    case SO_DEFINETABSTOP: Inside(call, kTabStops, "tab stop"); break;
    case SO_BEGINCOLUMNS: Open(call, kColumns, false); break;
    case SO_ENDCOLUMNS: CloseBracket(call, kColumns); break;
    case SO_DEFINECOLUMN:
      Inside(call, kColumns, "column");
      if (!call.recordNull) size(sizeof(SoColumnInfo), call.As<SoColumnInfo>().size);
      break;
    case SO_BEGINFIELDS:
      Open(call, kFields, false);
      // A new list replaces the former one, and the records that follow are measured against it.
      fieldStorages_.clear();
      fieldCursor_ = 0;
      break;
    case SO_ENDFIELDS: CloseBracket(call, kFields); break;
    case SO_DEFINEFIELD:
      Inside(call, kFields, "field");
      if (!call.recordNull) {
        size(sizeof(SoFieldInfo), call.As<SoFieldInfo>().size);
        // Kept in the order of definition, because CheckFieldValue looks up a value's storage by
        // its position in the record.
        fieldStorages_.push_back(call.As<SoFieldInfo>().format.storage);
      }
      break;
    case SO_EMITFIELD: CheckFieldValue(call, false); break;
    case SO_BEGINPALETTE:
      Open(call, kPalette, false);
      // Each palette is counted by itself, so the entries of a second one are not added to those
      // of the first.
      bitmap_.colours = 0;
      break;
    case SO_ENDPALETTE:
      CloseBracket(call, kPalette);
      CheckBitmap(call);
      break;
    case SO_DEFINEPALETTEENTRY:
      Inside(call, kPalette, "palette entry");
      ++bitmap_.colours;
      break;
    case SO_BEGINFONTTABLE: Open(call, kFontTable, false); break;
    case SO_ENDFONTTABLE: CloseBracket(call, kFontTable); break;
    case SO_DEFINEFONT:
      Inside(call, kFontTable, "font");
      if (call.dataNull) Fault(call, "null face name");
      break;
    case SO_BEGINTABLE: Open(call, kTable, false); break;
    case SO_ENDTABLE: CloseBracket(call, kTable); break;
    case SO_BEGINARCHIVEINFO: Open(call, kArchiveInfo, false); break;
    case SO_ENDARCHIVEINFO: CloseBracket(call, kArchiveInfo); break;
    case SO_BEGINDOCPROPERTY: Open(call, kDocProperty, false); break;
    case SO_ENDDOCPROPERTY: CloseBracket(call, kDocProperty); break;
    case SO_EMITCELL:
      if (!call.recordNull) size(sizeof(SoValueCell), call.As<SoValueCell>().size);
      break;
    case SO_EMITCELLTEXT:
      if (!call.recordNull) size(sizeof(SoTextCellInfo), call.As<SoTextCellInfo>().size);
      CheckChunk(call, false, SO_EMITCELLTEXT);
      break;
    case SO_EMITCELLTEXTMORE: CheckChunk(call, true, SO_EMITCELLTEXT); break;
    case SO_EMITFIELDTEXT:
      CheckChunk(call, false, SO_EMITFIELDTEXT);
      // A long text counts as one value however many chunks it takes: continuations go through
      // CheckChunk alone, so a text in three chunks moves fieldCursor_ by one.
      CheckFieldValue(call, true);
      break;
    case SO_EMITFIELDTEXTMORE: CheckChunk(call, true, SO_EMITFIELDTEXT); break;
    case SO_DEFINEBITMAP:
      if (!call.recordNull) size(sizeof(SoBitmapHeader), call.As<SoBitmapHeader>().size);
      CheckBitmap(call);
      break;
    // Excuses the section from the line count at its end break. EndOfSection clears the mark along
    // with the rest of bitmap_.
    case SO_REPORTERROR: bitmap_.errorReported = true; break;
    case SO_DEFINEVECTOR:
      if (!call.recordNull) size(sizeof(SoVectorHeader), call.As<SoVectorHeader>().size);
      break;
    case SO_EMBEDGRAPHIC:
      if (!call.recordNull) size(SO_GRAPHICREF_SIZE, call.As<SoGraphicRef>().size);
      break;
    case SO_SETSHEETINFO:
      if (!call.recordNull) size(sizeof(SoSheetInfo), call.As<SoSheetInfo>().size);
      break;
    case SO_EMITSCANLINES:
      if (call.dataNull) Fault(call, "null pixel data");
      else if (call.data.empty()) Fault(call, "scan lines without a bitmap header");
      // Each call counts as one full band, including the last, which may hold fewer lines of the
      // picture; CheckBitmap allows for that.
      if (bitmap_.defined) bitmap_.lines += bitmap_.header.linesPerBand;
      break;
    case SO_DRAWOBJECT: CheckObject(call); break;
    case SO_SETDRAWATTR: CheckAttr(call); break;
    case SO_EMITARCHIVEFIELD:
      if (call.dataNull && call.arg(1) != 0) Fault(call, "null data with a count of " + std::to_string(call.arg(1)));
      break;
    case SO_BREAK: {
      const int64_t code = call.arg(0);
      if (!KnownBreak(code)) Fault(call, "break code " + std::to_string(code) + " is not in the table");
      if (code != SO_BREAK_RECORD && call.arg(1) != 0) Fault(call, "break detail " + std::to_string(call.arg(1)) + " with a code other than 5");
      if (code == SO_BREAK_RECORD && database_) {
        // Both missing and surplus values show up here: two values for three fields are a fault.
        // The cursor then returns to the first field for the next record.
        if (fieldCursor_ != fieldStorages_.size()) {
          Fault(call, "a record of " + std::to_string(fieldCursor_) + " value(s) for " +
                          std::to_string(fieldStorages_.size()) + " field(s)");
        }
        fieldCursor_ = 0;
      }
      // A note may begin inside a header: each end closes the innermost.
      if (code == SO_BREAK_SUBDOCBEGIN) Open(call, kSubdoc, true);
      if (code == SO_BREAK_SUBDOCEND) CloseBracket(call, kSubdoc);
      if (code == SO_BREAK_EOF || code == SO_BREAK_SECTION) {
        // The bitmap has to be checked first, as EndOfSection discards its header and line count.
        CheckBitmap(call);
        EndOfSection(call);
        // What follows a section break must announce its own type. An end-of-file break leaves the
        // flag alone.
        if (code == SO_BREAK_SECTION) sectionTyped_ = false;
      }
      break;
    }
    default: break;
  }
}

// Has the same effect on the count as one OnCall for each character, without building a call for
// those that need no check.
void Validator::OnChars(std::span<const uint16_t> chars) {
  // Once a character has been checked, the ones after it need no checks:
  // they are counted.
  const size_t checked = MidSection() ? 0 : CheckUntilMidSection(chars);
  if (checked == chars.size()) return;
  // OnCall has already counted the checked characters. In a run of 80 where the first one reaches
  // the middle of a section, checked is 1 and 79 are added here.
  calls_ += chars.size() - checked;
  sawCallInEntry_ = true;
}

// MidSection() is asked again before each character, since a check can change the answer. Returns
// how many went through OnCall, which is the whole run if that state is never reached.
size_t Validator::CheckUntilMidSection(std::span<const uint16_t> chars) {
  size_t i = 0;
  for (; i < chars.size() && !MidSection(); ++i) OnCall(CharCall(chars[i]));
  return i;
}

// Catches a chunk that was still waiting when the calls stopped, as there is no later call for
// Check to report it on.
void Validator::Finish() {
  if (pendingMore_ != 0) faults_.push_back("end: a text chunk announced more but nothing followed");
}

}  // namespace sf::host
