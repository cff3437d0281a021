// Typed calls of the host's output routines.
//
// The output table stores every routine as the generic SoRoutine; a slot is
// only ever called through the real type of its id, so no call goes through
// a pointer of the wrong type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "sf/hostif.h"

namespace sf {

template <int Id>
struct RoutineType;

// Each routine's type, from the one list in hostif.h.
#define SF_ROUTINE_TYPE(name, id, slot, camel) \
  template <>                                  \
  struct RoutineType<SO_##name> {              \
    using type = SO##name##_FN;                \
  };
SO_ROUTINE_LIST(SF_ROUTINE_TYPE)
#undef SF_ROUTINE_TYPE

// The ids that have a routine, in order.
#define SF_ROUTINE_ID(name, id, slot, camel) , id
using CallableRoutineIds = std::integer_sequence<int SO_ROUTINE_LIST(SF_ROUTINE_ID)>;
#undef SF_ROUTINE_ID

template <int Id>
using RoutineFn = typename RoutineType<Id>::type;

template <int Id>
SoRoutine ToGeneric(RoutineFn<Id> fn) {
  return reinterpret_cast<SoRoutine>(fn);
}

template <int Id>
RoutineFn<Id> FromGeneric(SoRoutine fn) {
  return reinterpret_cast<RoutineFn<Id>>(fn);
}

// The do-nothing routine of each signature. SOLOADINDEXBLOCK's answers -1
// ("no such block"), all others 0.
template <class Fn>
struct NullRoutineOf;

template <class... Args>
struct NullRoutineOf<int16_t (*)(Args...)> {
  static int16_t Call(Args...) { return 0; }
};

inline int16_t NullLoadIndexBlock(uint16_t, SoIndexBlock*, uint32_t, uint32_t) { return -1; }

template <int Id>
SoRoutine NullRoutine() {
  if constexpr (Id == SO_LOADINDEXBLOCK) {
    return ToGeneric<Id>(&NullLoadIndexBlock);
  } else {
    return ToGeneric<Id>(&NullRoutineOf<RoutineFn<Id>>::Call);
  }
}

// The null routine for an id known only at run time; null for an id that
// has no routine.
SoRoutine NullRoutineForId(unsigned id);

// Calls through one document's output table. Slots are numbered as the
// table in the instance: see SoSlotOfId.
class Output {
 public:
  Output() = default;
  Output(SoRoutine* slots, int slotCount, const uint32_t* user)
      : slots_(slots), slotCount_(slotCount), user_(user) {}

  // SoSlotOfId, for use at compile time (first, so that the members below
  // can use it in their constant expressions).
  static constexpr int SlotOf(int id) {
    switch (id) {
#define SF_ROUTINE_SLOT(name, i, slot, camel) \
  case i:                                     \
    return slot;
      SO_ROUTINE_LIST(SF_ROUTINE_SLOT)
#undef SF_ROUTINE_SLOT
      default: return id >= 1 && id <= SO_MAXROUTINEID ? id - 1 : -1;
    }
  }

  template <int Id, class... Args>
  int16_t Call(Args... args) const {
    constexpr int slot = SlotOf(Id);
    static_assert(slot >= 0, "no such output routine");
    if (slots_ == nullptr || slot >= slotCount_) return 0;
    return FromGeneric<Id>(slots_[slot])(args..., user_[0], user_[1]);
  }

  // text and characters
  int16_t EmitChar(uint16_t c) const { return Call<SO_EMITCHAR>(c); }
  // A run of characters, each as EmitChar gives it; the routine is looked
  // up once for the run.
  template <class Unit>
  void EmitChars(const Unit* chars, size_t count) const {
    const int slot = SlotOf(SO_EMITCHAR);  // (SlotOf is complete only once the class is)
    if (slots_ == nullptr || slot >= slotCount_) return;
    const auto emit = FromGeneric<SO_EMITCHAR>(slots_[slot]);
    const uint32_t u1 = user_[0];
    const uint32_t u2 = user_[1];
    for (size_t i = 0; i < count; ++i) emit(static_cast<uint16_t>(chars[i]), u1, u2);
  }
  // The same for the characters from `from` up to the first that `take`
  // refuses, at most up to `end`; where it stopped. (The stop is returned,
  // not a count, so that the loop needs no register for where it began.)
  template <class Unit, class Take>
  const Unit* EmitCharsWhile(const Unit* from, const Unit* end, Take&& take) const {
    const int slot = SlotOf(SO_EMITCHAR);  // (SlotOf is complete only once the class is)
    const Unit* p = from;
    if (slots_ == nullptr || slot >= slotCount_) {
      while (p != end && take(*p)) ++p;
      return p;
    }
    const auto emit = FromGeneric<SO_EMITCHAR>(slots_[slot]);
    const uint32_t u1 = user_[0];
    const uint32_t u2 = user_[1];
    for (; p != end && take(*p); ++p) emit(static_cast<uint16_t>(*p), u1, u2);
    return p;
  }
  int16_t EmitClassChar(uint16_t c, uint16_t cls) const { return Call<SO_EMITCLASSCHAR>(c, cls); }
  int16_t EmitSpecial(uint16_t code, uint16_t cls) const {
    return Call<SO_EMITSPECIAL>(code, cls);
  }
  int16_t SetCharAttr(uint16_t attr, uint16_t on) const { return Call<SO_SETCHARATTR>(attr, on); }
  int16_t SetFontHeight(uint16_t halfPoints) const { return Call<SO_SETFONTHEIGHT>(halfPoints); }
  int16_t SetParaAlign(uint16_t align) const { return Call<SO_SETPARAALIGN>(align); }
  int16_t SetParaIndents(int32_t left, int32_t right, int32_t first) const {
    return Call<SO_SETPARAINDENTS>(left, right, first);
  }
  int16_t BeginTabStops() const { return Call<SO_BEGINTABSTOPS>(); }
  int16_t EndTabStops() const { return Call<SO_ENDTABSTOPS>(); }
  int16_t DefineTabStop(const SoTabStop& stop) const { return Call<SO_DEFINETABSTOP>(&stop); }
  int16_t SetMargins(int32_t left, int32_t right) const { return Call<SO_SETMARGINS>(left, right); }
  int16_t SetSubdocType(uint16_t kind, uint16_t detail) const {
    return Call<SO_SETSUBDOCTYPE>(kind, detail);
  }

  // The break. True means stop and return from the read. The end of the
  // document always stops, whatever the host answered, so that a host that
  // answers 0 there cannot make a plug-in loop.
  bool Break(uint16_t code, uint32_t info = 0) const {
    const int16_t answer = Call<SO_BREAK>(code, info);
    return answer != 0 || code == SO_BREAK_EOF;
  }
  // The host's raw answer, for the callers that pass it on.
  int16_t BreakAnswer(uint16_t code, uint32_t info = 0) const {
    const int16_t answer = Call<SO_BREAK>(code, info);
    return code == SO_BREAK_EOF && answer == 0 ? int16_t{SO_STOP} : answer;
  }

  // sheets and databases
  int16_t EmitCell(const SoValueCell& cell) const { return Call<SO_EMITCELL>(&cell); }
  int16_t EmitCellText(const SoTextCellInfo& info, uint16_t count, const void* chars,
                       uint16_t more) const {
    return Call<SO_EMITCELLTEXT>(&info, count, chars, more);
  }
  int16_t EmitCellTextMore(uint16_t count, const void* chars, uint16_t more) const {
    return Call<SO_EMITCELLTEXTMORE>(count, chars, more);
  }
  int16_t EmitField(const void* value) const { return Call<SO_EMITFIELD>(value); }
  int16_t EmitFieldText(const void* chars, uint16_t count, uint16_t more) const {
    return Call<SO_EMITFIELDTEXT>(chars, count, more);
  }
  int16_t EmitFieldTextMore(const void* chars, uint16_t count, uint16_t more) const {
    return Call<SO_EMITFIELDTEXTMORE>(chars, count, more);
  }
  int16_t BeginColumns() const { return Call<SO_BEGINCOLUMNS>(); }
  int16_t BeginFields() const { return Call<SO_BEGINFIELDS>(); }
  int16_t DefineColumn(const SoColumnInfo& c) const { return Call<SO_DEFINECOLUMN>(&c); }
  int16_t DefineField(const SoFieldInfo& f) const { return Call<SO_DEFINEFIELD>(&f); }
  int16_t EndColumns() const { return Call<SO_ENDCOLUMNS>(); }
  int16_t EndFields() const { return Call<SO_ENDFIELDS>(); }

  // sections
  int16_t SetSectionType(uint16_t type) const { return Call<SO_SETSECTIONTYPE>(type); }
  int16_t SetSectionName(const char* name) const { return Call<SO_SETSECTIONNAME>(name); }
  int16_t SetDateBase(uint32_t day, uint16_t flag) const {
    return Call<SO_SETDATEBASE>(day, flag);
  }
  int16_t ReportError(uint16_t error) const { return Call<SO_REPORTERROR>(error); }

  // The host's range; an uninstalled routine gives the empty range (1, 0).
  void GetColumnRange(uint16_t& first, uint16_t& last) const {
    uint16_t range[2] = {1, 0};
    Call<SO_GETCOLUMNRANGE>(uint16_t{1}, range);
    first = range[0];
    last = range[1];
  }
  int16_t StoreIndexBlock(const SoIndexBlock& block) const {
    return Call<SO_STOREINDEXBLOCK>(&block);
  }
  int16_t LoadIndexBlock(uint16_t number, SoIndexBlock& block) const {
    return Call<SO_LOADINDEXBLOCK>(number, &block);
  }

  // bitmaps and palettes
  int16_t DefineBitmap(const SoBitmapHeader& h) const { return Call<SO_DEFINEBITMAP>(&h); }
  int16_t BeginPalette() const { return Call<SO_BEGINPALETTE>(); }
  int16_t DefinePaletteEntry(uint16_t r, uint16_t g, uint16_t b) const {
    return Call<SO_DEFINEPALETTEENTRY>(r, g, b);
  }
  int16_t EndPalette() const { return Call<SO_ENDPALETTE>(); }
  int16_t EmitScanLines(const void* pixels) const { return Call<SO_EMITSCANLINES>(pixels); }

  // fonts and spacing
  int16_t BeginFontTable() const { return Call<SO_BEGINFONTTABLE>(); }
  int16_t DefineFont(uint32_t number, uint16_t family, const char* face) const {
    return Call<SO_DEFINEFONT>(number, family, face);
  }
  int16_t EndFontTable() const { return Call<SO_ENDFONTTABLE>(); }
  int16_t SelectFont(uint32_t number) const { return Call<SO_SELECTFONT>(number); }
  int16_t SelectFontByName(uint16_t family, const char* face) const {
    return Call<SO_SELECTFONTBYNAME>(family, face);
  }
  int16_t SetParaSpacing(uint16_t rule, int32_t line, int32_t before, int32_t after) const {
    return Call<SO_SETPARASPACING>(rule, line, before, after);
  }

  // archives
  int16_t EmitArchiveField(uint16_t field, uint16_t count, const void* data) const {
    return Call<SO_EMITARCHIVEFIELD>(field, count, data);
  }
  int16_t BeginArchiveInfo() const { return Call<SO_BEGINARCHIVEINFO>(); }
  int16_t EndArchiveInfo() const { return Call<SO_ENDARCHIVEINFO>(); }

  // drawings
  int16_t DefineVector(const SoVectorHeader& h) const { return Call<SO_DEFINEVECTOR>(&h); }
  int16_t DrawObject(uint16_t code, uint16_t count, const void* data) const {
    return Call<SO_DRAWOBJECT>(code, count, data);
  }
  int16_t SetDrawAttr(uint16_t code, uint16_t count, const void* data) const {
    return Call<SO_SETDRAWATTR>(code, count, data);
  }

  // tables, pictures, positions, rules
  int16_t BeginTable() const { return Call<SO_BEGINTABLE>(); }
  int16_t EndTable() const { return Call<SO_ENDTABLE>(); }
  int16_t DefineRow(int32_t left, uint16_t height, uint16_t rule, uint16_t gap, uint16_t align,
                    uint16_t cells) const {
    return Call<SO_DEFINEROW>(left, height, rule, gap, align, cells);
  }
  int16_t DefineCell(const SoCellFormat& cell) const { return Call<SO_DEFINECELL>(&cell); }
  int16_t EmbedGraphic(const SoGraphicRef& ref) const { return Call<SO_EMBEDGRAPHIC>(&ref); }
  int16_t MovePosition(const SoPosition& p) const { return Call<SO_MOVEPOSITION>(&p); }
  int16_t DrawRule(const SoPosition& p, uint32_t color, uint16_t shade, int32_t width,
                   int32_t height) const {
    return Call<SO_DRAWRULE>(&p, color, shade, width, height);
  }
  int16_t SetSheetInfo(const SoSheetInfo& info) const { return Call<SO_SETSHEETINFO>(&info); }
  int16_t BeginDocProperty(int32_t flag, const SoDocProperty& p) const {
    return Call<SO_BEGINDOCPROPERTY>(uint16_t{1}, uint16_t{0}, flag, &p);
  }
  int16_t EndDocProperty() const {
    return Call<SO_ENDDOCPROPERTY>(uint16_t{1}, uint16_t{0}, int32_t{-1});
  }

 private:
  SoRoutine* slots_ = nullptr;
  int slotCount_ = 0;
  const uint32_t* user_ = nullptr;
};

// No two ids share a slot, and every slot is inside the table.
constexpr bool SlotsAreDistinct() {
  bool used[SO_MAXROUTINEID] = {};
  for (int id = 1; id <= SO_MAXROUTINEID; ++id) {
    const int slot = Output::SlotOf(id);
    if (slot < 0 || slot >= SO_MAXROUTINEID || used[slot]) return false;
    used[slot] = true;
  }
  return true;
}
static_assert(SlotsAreDistinct(), "two output routines share a slot");

}  // namespace sf
