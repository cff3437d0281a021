/*
 * Drives a plug-in through the life of one document and passes its output calls on to the
 * document's sinks. Open makes the instance, installs the output routines, registers the document
 * in a slot and opens the stream; Step announces a section when one is due and reads up to a
 * break; Close takes it all down. The plug-in's output calls carry the slot index and generation,
 * by which the document is found, and end in Deliver, while plain characters are gathered and
 * handed on in runs. Entry points are called through Enter, which tells the sinks and opens the
 * character window. Mark and Restore keep and give back the plug-in's own data. The slot table,
 * the last-found entry and the window are globals without a lock, so documents share one thread.
 */
#include "sf/host/document.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "sf/output.hpp"

namespace sf::host {

namespace {

constexpr size_t kMaxStringBytes = 4096;      // names and faces, zero-terminated
constexpr size_t kMaxFieldTextBytes = 65536;  // a SO_STORAGE_TEXT value
// At most 64 MiB are copied for one band, whatever sizes the bitmap header gives.
constexpr uint64_t kMaxBandBytes = 64ull << 20;
// So many reads in a row that return 0 without a break make Step give up.
constexpr int kMaxReadsWithoutStop = 64;

// A slot with a null `doc` is free for reuse. Its generation stays and is raised by the next Open,
// so calls that still carry the old pair no longer match.
struct Slot {
  Document* doc = nullptr;
  uint32_t generation = 0;
};

// Constant-initialized, so that the lookup of every output call needs no
// guard.
constinit std::vector<Slot> gSlots;

std::vector<Slot>& Slots() { return gSlots; }

uint64_t& StaleCount() {
  static uint64_t count = 0;
  return count;
}

// The document the last output call found: a plug-in's calls come for one
// document after another. Forgotten when its slot is given up.
// Index and generation are one key, so that a call finds it in one compare.
constexpr uint64_t KeyOf(uint32_t index, uint32_t generation) {
  // Index 5 with generation 2 gives 0x0000000200000005. The index is the low half, which
  // GiveUpSlot gets back by a cast.
  return static_cast<uint64_t>(generation) << 32 | index;
}
struct LastFound {
  // This pair stands for no document. Open raises a slot's generation before it hands it out, so a
  // slot's first one is 1, and a call with just this pair would still get the null `doc`.
  uint64_t key = KeyOf(UINT32_MAX, 0);
  Document* doc = nullptr;
};
constinit LastFound gLastFound;

// The window for characters: the gathered run of the document whose entry
// point is running. SOEMITCHAR with that document's key stores its
// character where `next` points while there is room, and moves `next` on;
// it looks nothing up and keeps no count in the document, whose count
// is `next` while the window is its own (Document::Gathered). Opened for a
// document when one of its entry points starts gathering, given back to
// the one before when it ends (Document::Enter's Gathering).
struct CharWindow {
  uint64_t key = KeyOf(UINT32_MAX, 0);
  Document* doc = nullptr;
  // Both pointers are null while no window is open. They are then equal, so SOEMITCHAR sees no
  // room and takes the slower way.
  uint16_t* next = nullptr;
  uint16_t* end = nullptr;
};
constinit CharWindow gWindow;

Document* Find(uint32_t index, uint32_t generation) {
  // The slot need not be looked at again here, because GiveUpSlot clears this entry when the
  // document leaves its slot.
  if (KeyOf(index, generation) == gLastFound.key) [[likely]] {
    return gLastFound.doc;
  }
  auto& slots = Slots();
  if (index < slots.size() && slots[index].doc != nullptr &&
      slots[index].generation == generation) {
    gLastFound = {KeyOf(index, generation), slots[index].doc};
    return slots[index].doc;
  }
  ++StaleCount();
  return nullptr;
}

void GiveUpSlot(uint32_t index) {
  Slots()[index].doc = nullptr;
  // Comparing the index alone is enough, since a slot holds one document at a time. If the entry
  // stayed, Find would go on giving out a document that has left its slot.
  if (static_cast<uint32_t>(gLastFound.key) == index) gLastFound = {};
}

size_t FieldValueSize(uint16_t storage) {
  switch (storage) {
    case SO_STORAGE_LONG:
    case SO_STORAGE_LONG1:
    case SO_STORAGE_FLOAT: return 4;
    case SO_STORAGE_DOUBLE: return 8;
    case SO_STORAGE_DECIMAL:  // a field's packed decimal is 10 bytes (a cell's 8)
    case SO_STORAGE_EXTENDED: return 10;
    // An unknown storage gives 0, so EmitField copies no bytes instead of reading a length it does
    // not know. Text is measured by its terminator in EmitField and does not come here.
    default: return 0;
  }
}

}  // namespace

inline size_t Document::Gathered() const {
  // While the window is this document's, SOEMITCHAR moves only `next`, so the count is its
  // distance from the start of the buffer and gathered_ is out of date.
  return gWindow.doc == this ? static_cast<size_t>(gWindow.next - chars_.data()) : gathered_;
}

inline void Document::SetGathered(size_t count) {
  // Both places are set, so the count is right whether or not the window is this document's.
  gathered_ = count;
  if (gWindow.doc == this) gWindow.next = chars_.data() + count;
}

inline void Document::FlushChars() {
  if (Gathered() != 0) HandOnChars();
}

// Gathered characters join outputCalls_ only when they are handed on, so those still waiting are
// added here.
uint64_t Document::outputCalls() const { return outputCalls_ + Gathered(); }

const char* EntryPointName(EntryPoint entry) {
  switch (entry) {
    case EntryPoint::AllocProc: return "SFALLOCPROC";
    case EntryPoint::LocalUp: return "SFLOCALUP";
    case EntryPoint::SetSortN: return "SFSETSORTN";
    case EntryPoint::SetUser: return "SFSETUSER";
    case EntryPoint::StreamOpen: return "SFSTREAMOPEN";
    case EntryPoint::StreamSection: return "SFSTREAMSECTION";
    case EntryPoint::StreamRead: return "SFSTREAMREAD";
    case EntryPoint::StreamTell: return "SFSTREAMTELL";
    case EntryPoint::GetData: return "SFGETDATA";
    case EntryPoint::GetSectionData: return "SFGETSECTIONDATA";
    case EntryPoint::SetData: return "SFSETDATA";
    case EntryPoint::SetSectionData: return "SFSETSECTIONDATA";
    case EntryPoint::StreamSeek: return "SFSTREAMSEEK";
    case EntryPoint::StreamClose: return "SFSTREAMCLOSE";
    case EntryPoint::LocalDown: return "SFLOCALDOWN";
    case EntryPoint::FreeProc: return "SFFREEPROC";
    case EntryPoint::StreamReadRecord: return "SFSTREAMREADRECORD";
    case EntryPoint::DoSpecial: return "SFDOSPECIAL";
  }
  return "?";
}

// ---- the output routines the host installs ----

struct RoutineTable {
  using D = Document;

  // Copies n bytes the plug-in passed into the call's own buffer; a null
  // pointer sets the call's flag and gives nothing.
  static std::span<const uint8_t> CopyInto(D* d, std::vector<uint8_t>& copy, bool& isNull,
                                           const void* p, size_t n) {
    // The buffers are used again from call to call. A span given here holds only until the next
    // copy into the same buffer, so a sink must copy what it wants to keep.
    if (p == nullptr) {
      isNull = true;
      return {};
    }
    const auto* bytes = static_cast<const uint8_t*>(p);
    // No exception may pass through the plug-in's frames. When memory runs out, the loss is
    // counted for the note Enter makes, and the call goes on without bytes.
    try {
      copy.assign(bytes, bytes + n);
    } catch (...) {
      ++d->lostCalls_;
      copy.clear();
    }
    return {copy.data(), copy.size()};
  }

  static std::span<const uint8_t> Record(D* d, Call& call, const void* p, size_t n) {
    return CopyInto(d, d->recordCopy_, call.recordNull, p, n);
  }

  // Record and data have separate buffers, because one call can carry both, as EmitCellText does.
  static std::span<const uint8_t> Data(D* d, Call& call, const void* p, size_t n) {
    return CopyInto(d, d->dataCopy_, call.dataNull, p, n);
  }

  static std::span<const uint8_t> String(D* d, Call& call, const void* p, size_t cap) {
    // Null is tested first, since strnlen would read through the pointer. The span leaves out the
    // terminator, and a text longer than `cap` is cut there.
    if (p == nullptr) {
      call.dataNull = true;
      return {};
    }
    return Data(d, call, p, strnlen(static_cast<const char*>(p), cap));
  }

  static Call Begin(uint16_t id) {
    Call call;
    call.id = id;
    return call;
  }

  // Routines with word and dword arguments only.
  template <uint16_t Id, class... A>
  static int16_t Plain(uint32_t u1, uint32_t u2, A... a) {
    // A call whose pair finds no document is counted as stale and answered with 0, which does not
    // stop the plug-in.
    D* d = Find(u1, u2);
    if (d == nullptr) return 0;
    Call call = Begin(Id);
    (call.Push(static_cast<int64_t>(a)), ...);
    // The layout is brought up to date before the call is delivered. A new section type clears all
    // of it, while the two calls that begin a list empty only that list.
    if constexpr (Id == SO_SETSECTIONTYPE) d->ResetSectionState();
    if constexpr (Id == SO_BEGINCOLUMNS) d->columns_ = 0;
    if constexpr (Id == SO_BEGINFIELDS) d->fields_.clear();
    return d->Deliver(call);
  }

  static int16_t EmitChar(uint16_t c, uint32_t u1, uint32_t u2) {
    CharWindow& w = gWindow;
    // One compare settles the document and one the room, so the usual character costs a store and
    // an increment. The document's counters are not touched here.
    if (KeyOf(u1, u2) == w.key && w.next != w.end) [[likely]] {
      *w.next++ = c;
      return 0;
    }
    return EmitCharElsewhere(c, u1, u2);
  }
  // A character outside the window, or with the window full. (On its own,
  // so that the character routine moves no argument about.)
  [[gnu::noinline]] static int16_t EmitCharElsewhere(uint16_t c, uint32_t u1, uint32_t u2) {
    D* d = Find(u1, u2);
    if (d == nullptr) return 0;
    return d->DeliverChar(c);
  }
  static int16_t EmitClassChar(uint16_t c, uint16_t k, uint32_t u1, uint32_t u2) {
    return Plain<SO_EMITCLASSCHAR>(u1, u2, c, k);
  }
  static int16_t EmitSpecial(uint16_t c, uint16_t k, uint32_t u1, uint32_t u2) {
    return Plain<SO_EMITSPECIAL>(u1, u2, c, k);
  }
  static int16_t SetCharAttr(uint16_t a, uint16_t o, uint32_t u1, uint32_t u2) {
    return Plain<SO_SETCHARATTR>(u1, u2, a, o);
  }
  static int16_t SetFontHeight(uint16_t h, uint32_t u1, uint32_t u2) {
    return Plain<SO_SETFONTHEIGHT>(u1, u2, h);
  }
  static int16_t SetParaAlign(uint16_t a, uint32_t u1, uint32_t u2) {
    return Plain<SO_SETPARAALIGN>(u1, u2, a);
  }
  static int16_t SetParaIndents(int32_t l, int32_t r, int32_t f, uint32_t u1, uint32_t u2) {
    return Plain<SO_SETPARAINDENTS>(u1, u2, l, r, f);
  }
  static int16_t BeginTabStops(uint32_t u1, uint32_t u2) {
    return Plain<SO_BEGINTABSTOPS>(u1, u2);
  }
  static int16_t EndTabStops(uint32_t u1, uint32_t u2) { return Plain<SO_ENDTABSTOPS>(u1, u2); }
  static int16_t DefineTabStop(const SoTabStop* s, uint32_t u1, uint32_t u2) {
    return OneRecord<SO_DEFINETABSTOP>(u1, u2, s, sizeof(SoTabStop));
  }
  static int16_t SetMargins(int32_t l, int32_t r, uint32_t u1, uint32_t u2) {
    return Plain<SO_SETMARGINS>(u1, u2, l, r);
  }
  static int16_t SetSubdocType(uint16_t k, uint16_t x, uint32_t u1, uint32_t u2) {
    return Plain<SO_SETSUBDOCTYPE>(u1, u2, k, x);
  }

  static int16_t Break(uint16_t code, uint32_t info, uint32_t u1, uint32_t u2) {
    D* d = Find(u1, u2);
    if (d == nullptr) return 0;
    Call call = Begin(SO_BREAK);
    call.Push(code);
    call.Push(info);
    // The answer is settled before delivery and travels in the call, so the sinks see what the
    // plug-in will be told.
    call.answer = d->AnswerBreak(code);
    // The next field value after one of these breaks belongs to the first field again.
    if (code == SO_BREAK_RECORD || code == SO_BREAK_SECTION || code == SO_BREAK_EOF) {
      d->fieldCursor_ = 0;
    }
    return d->Deliver(call);
  }

  template <uint16_t Id>
  static int16_t OneRecord(uint32_t u1, uint32_t u2, const void* p, size_t size) {
    D* d = Find(u1, u2);
    if (d == nullptr) return 0;
    Call call = Begin(Id);
    // The record is copied before the layout is updated from it. A null record changes no layout
    // but is still delivered, with its flag set.
    call.record = Record(d, call, p, size);
    if constexpr (Id == SO_DEFINECOLUMN) {
      if (p != nullptr) ++d->columns_;
    }
    if constexpr (Id == SO_DEFINEFIELD) {
      if (p != nullptr) {
        try {
          d->fields_.push_back(call.As<SoFieldInfo>());
        } catch (...) {
          ++d->lostCalls_;
        }
      }
    }
    if constexpr (Id == SO_DEFINEBITMAP) {
      // The header is kept because EmitScanLines is given no length and works it out from these
      // sizes.
      if (p != nullptr) d->bitmap_ = call.As<SoBitmapHeader>();
    }
    if constexpr (Id == SO_SETSHEETINFO) {
      if (p != nullptr) {
        // From here on GetColumnRange answers from the number of rows, not from the columns
        // defined.
        d->columnOrder_ = true;
        d->sheetRows_ = call.As<SoSheetInfo>().rows;
      }
    }
    return d->Deliver(call);
  }

  static int16_t EmitCell(const SoValueCell* c, uint32_t u1, uint32_t u2) {
    return OneRecord<SO_EMITCELL>(u1, u2, c, sizeof(SoValueCell));
  }
  static int16_t EmitCellText(const SoTextCellInfo* info, uint16_t count, const void* chars,
                              uint16_t more, uint32_t u1, uint32_t u2) {
    D* d = Find(u1, u2);
    if (d == nullptr) return 0;
    Call call = Begin(SO_EMITCELLTEXT);
    call.Push(count);
    call.Push(more);
    call.record = Record(d, call, info, sizeof(SoTextCellInfo));
    call.data = Data(d, call, chars, count);
    return d->Deliver(call);
  }
  static int16_t EmitCellTextMore(uint16_t count, const void* chars, uint16_t more, uint32_t u1,
                                  uint32_t u2) {
    D* d = Find(u1, u2);
    if (d == nullptr) return 0;
    Call call = Begin(SO_EMITCELLTEXTMORE);
    call.Push(count);
    call.Push(more);
    call.data = Data(d, call, chars, count);
    return d->Deliver(call);
  }
  static int16_t EmitField(const void* value, uint32_t u1, uint32_t u2) {
    D* d = Find(u1, u2);
    if (d == nullptr) return 0;
    Call call = Begin(SO_EMITFIELD);
    if (!d->fields_.empty()) {
      // A value comes without its type, so it is matched with the defined fields in turn. With
      // three fields the fourth value has cursor 3, and 3 % 3 leads back to field 0. Without any
      // fields its length is unknown, so only a null pointer is noted.
      const SoFieldInfo& field = d->fields_[d->fieldCursor_ % d->fields_.size()];
      const uint16_t storage = field.format.storage;
      call.storage = storage;
      if (storage == SO_STORAGE_TEXT) {
        call.data = String(d, call, value, kMaxFieldTextBytes);
      } else {
        call.data = Data(d, call, value, FieldValueSize(storage));
      }
    } else {
      call.dataNull = value == nullptr;
    }
    ++d->fieldCursor_;
    return d->Deliver(call);
  }
  template <uint16_t Id>
  static int16_t FieldText(const void* chars, uint16_t count, uint16_t more, uint32_t u1,
                           uint32_t u2) {
    D* d = Find(u1, u2);
    if (d == nullptr) return 0;
    Call call = Begin(Id);
    call.Push(count);
    call.Push(more);
    call.data = Data(d, call, chars, count);
    // Only the first piece of a field's text moves the cursor; the pieces that follow belong to
    // the same field.
    if constexpr (Id == SO_EMITFIELDTEXT) ++d->fieldCursor_;
    return d->Deliver(call);
  }
  static int16_t EmitFieldText(const void* c, uint16_t n, uint16_t m, uint32_t u1, uint32_t u2) {
    return FieldText<SO_EMITFIELDTEXT>(c, n, m, u1, u2);
  }
  static int16_t EmitFieldTextMore(const void* c, uint16_t n, uint16_t m, uint32_t u1,
                                   uint32_t u2) {
    return FieldText<SO_EMITFIELDTEXTMORE>(c, n, m, u1, u2);
  }
  static int16_t BeginColumns(uint32_t u1, uint32_t u2) { return Plain<SO_BEGINCOLUMNS>(u1, u2); }
  static int16_t BeginFields(uint32_t u1, uint32_t u2) { return Plain<SO_BEGINFIELDS>(u1, u2); }
  static int16_t DefineColumn(const SoColumnInfo* c, uint32_t u1, uint32_t u2) {
    return OneRecord<SO_DEFINECOLUMN>(u1, u2, c, sizeof(SoColumnInfo));
  }
  static int16_t DefineField(const SoFieldInfo* f, uint32_t u1, uint32_t u2) {
    return OneRecord<SO_DEFINEFIELD>(u1, u2, f, sizeof(SoFieldInfo));
  }
  static int16_t EndColumns(uint32_t u1, uint32_t u2) { return Plain<SO_ENDCOLUMNS>(u1, u2); }
  static int16_t EndFields(uint32_t u1, uint32_t u2) { return Plain<SO_ENDFIELDS>(u1, u2); }
  static int16_t SetSectionType(uint16_t t, uint32_t u1, uint32_t u2) {
    // The reset inside Plain leaves the type alone, so it is stored here. ReadRecord depends on it
    // to refuse sections that are not database sections.
    if (D* d = Find(u1, u2)) d->sectionType_ = t;
    return Plain<SO_SETSECTIONTYPE>(u1, u2, t);
  }
  template <uint16_t Id>
  static int16_t Named(uint32_t u1, uint32_t u2, const char* name) {
    D* d = Find(u1, u2);
    if (d == nullptr) return 0;
    Call call = Begin(Id);
    call.data = String(d, call, name, kMaxStringBytes);
    return d->Deliver(call);
  }
  static int16_t SetSectionName(const char* name, uint32_t u1, uint32_t u2) {
    return Named<SO_SETSECTIONNAME>(u1, u2, name);
  }
  static int16_t SetDateBase(uint32_t day, uint16_t flag, uint32_t u1, uint32_t u2) {
    return Plain<SO_SETDATEBASE>(u1, u2, day, flag);
  }
  static int16_t ReportError(uint16_t e, uint32_t u1, uint32_t u2) {
    return Plain<SO_REPORTERROR>(u1, u2, e);
  }
  static int16_t GetColumnRange(uint16_t one, uint16_t* range, uint32_t u1, uint32_t u2) {
    D* d = Find(u1, u2);
    if (d == nullptr) return 0;
    Call call = Begin(SO_GETCOLUMNRANGE);
    call.Push(one);
    // Ten columns give the range 0 to 9. With none the range is 1 to 0, whose first lies past its
    // last and which is therefore empty. The last index is held to 32767, and a range set in
    // columnRange_ goes before both counts.
    const uint32_t count = d->columnOrder_ ? d->sheetRows_ : d->columns_;
    if (d->columnRange_) {
      call.range = *d->columnRange_;
    } else if (count == 0) {
      call.range = {1, 0};
    } else {
      call.range = {0, static_cast<uint16_t>(std::min<uint32_t>(count - 1, 32767))};
    }
    if (range == nullptr) {
      call.recordNull = true;
    } else {
      std::memcpy(range, call.range.data(), sizeof(uint16_t) * 2);
    }
    return d->Deliver(call);
  }
  static int16_t StoreIndexBlock(const SoIndexBlock* block, uint32_t u1, uint32_t u2) {
    D* d = Find(u1, u2);
    if (d == nullptr) return 0;
    Call call = Begin(SO_STOREINDEXBLOCK);
    call.record = Record(d, call, block, sizeof(SoIndexBlock));
    if (block != nullptr) {
      std::array<uint8_t, sizeof(SoIndexBlock)> copy{};
      std::memcpy(copy.data(), call.record.data(), copy.size());
      // Announce sets nextBlock_ back to the section's first block. If a section starts at block 4
      // and is announced again, its blocks replace 4, 5 and so on, and the numbers given out
      // earlier stay good.
      if (d->nextBlock_ < d->indexBlocks_.size()) {
        d->indexBlocks_[d->nextBlock_] = copy;
      } else {
        try {
          d->indexBlocks_.push_back(copy);
        } catch (...) {
          ++d->lostCalls_;
        }
      }
      call.Push(static_cast<int64_t>(d->nextBlock_));
      ++d->nextBlock_;
    }
    return d->Deliver(call);
  }
  static int16_t LoadIndexBlock(uint16_t number, SoIndexBlock* block, uint32_t u1, uint32_t u2) {
    D* d = Find(u1, u2);
    // Here 0 would mean that the block was loaded, so an unknown document gets -1, unlike in the
    // other routines.
    if (d == nullptr) return -1;
    Call call = Begin(SO_LOADINDEXBLOCK);
    call.Push(number);
    if (block == nullptr) call.recordNull = true;
    // A block is given only if it is held and its number lies below failLoadsFrom_; from that
    // number on, loads are answered as failed. The sinks see the held block itself, not a copy.
    if (number < d->indexBlocks_.size() && number < d->failLoadsFrom_ && block != nullptr) {
      const auto& held = d->indexBlocks_[number];
      std::memcpy(block, held.data(), held.size());
      call.record = {held.data(), held.size()};
      call.answer = 0;
    } else {
      call.answer = -1;
    }
    return d->Deliver(call);
  }
  static int16_t DefineBitmap(const SoBitmapHeader* h, uint32_t u1, uint32_t u2) {
    return OneRecord<SO_DEFINEBITMAP>(u1, u2, h, sizeof(SoBitmapHeader));
  }
  static int16_t BeginPalette(uint32_t u1, uint32_t u2) { return Plain<SO_BEGINPALETTE>(u1, u2); }
  static int16_t DefinePaletteEntry(uint16_t r, uint16_t g, uint16_t b, uint32_t u1,
                                    uint32_t u2) {
    return Plain<SO_DEFINEPALETTEENTRY>(u1, u2, r, g, b);
  }
  static int16_t EndPalette(uint32_t u1, uint32_t u2) { return Plain<SO_ENDPALETTE>(u1, u2); }
  static int16_t EmitScanLines(const void* pixels, uint32_t u1, uint32_t u2) {
    D* d = Find(u1, u2);
    if (d == nullptr) return 0;
    Call call = Begin(SO_EMITSCANLINES);
    uint64_t bytes = 0;
    if (d->bitmap_) {
      // A line is rounded up to whole bytes: 10 pixels of 1 bit give (10 + 7) / 8 = 2. The width
      // is widened to 64 bits before it is multiplied. Without a bitmap header the length stays 0
      // and no pixels are copied.
      const uint64_t lineBytes = (uint64_t{d->bitmap_->bandWidth} * d->bitmap_->bitsPerPixel + 7) / 8;
      bytes = std::min(lineBytes * d->bitmap_->linesPerBand, kMaxBandBytes);
    }
    call.data = Data(d, call, pixels, static_cast<size_t>(bytes));
    return d->Deliver(call);
  }
  static int16_t BeginFontTable(uint32_t u1, uint32_t u2) {
    return Plain<SO_BEGINFONTTABLE>(u1, u2);
  }
  static int16_t DefineFont(uint32_t number, uint16_t family, const char* face, uint32_t u1,
                            uint32_t u2) {
    D* d = Find(u1, u2);
    if (d == nullptr) return 0;
    Call call = Begin(SO_DEFINEFONT);
    call.Push(number);
    call.Push(family);
    call.data = String(d, call, face, kMaxStringBytes);
    return d->Deliver(call);
  }
  static int16_t EndFontTable(uint32_t u1, uint32_t u2) { return Plain<SO_ENDFONTTABLE>(u1, u2); }
  static int16_t SelectFont(uint32_t number, uint32_t u1, uint32_t u2) {
    return Plain<SO_SELECTFONT>(u1, u2, number);
  }
  static int16_t SelectFontByName(uint16_t family, const char* face, uint32_t u1, uint32_t u2) {
    D* d = Find(u1, u2);
    if (d == nullptr) return 0;
    Call call = Begin(SO_SELECTFONTBYNAME);
    call.Push(family);
    call.data = String(d, call, face, kMaxStringBytes);
    return d->Deliver(call);
  }
  static int16_t SetParaSpacing(uint16_t rule, int32_t line, int32_t before, int32_t after,
                                uint32_t u1, uint32_t u2) {
    return Plain<SO_SETPARASPACING>(u1, u2, rule, line, before, after);
  }
  template <uint16_t Id>
  static int16_t CodeCountData(uint16_t code, uint16_t count, const void* data, uint32_t u1,
                               uint32_t u2) {
    D* d = Find(u1, u2);
    if (d == nullptr) return 0;
    Call call = Begin(Id);
    call.Push(code);
    call.Push(count);
    call.data = Data(d, call, data, count);
    return d->Deliver(call);
  }
  static int16_t EmitArchiveField(uint16_t f, uint16_t n, const void* p, uint32_t u1,
                                  uint32_t u2) {
    return CodeCountData<SO_EMITARCHIVEFIELD>(f, n, p, u1, u2);
  }
  static int16_t BeginArchiveInfo(uint32_t u1, uint32_t u2) {
    return Plain<SO_BEGINARCHIVEINFO>(u1, u2);
  }
  static int16_t EndArchiveInfo(uint32_t u1, uint32_t u2) {
    return Plain<SO_ENDARCHIVEINFO>(u1, u2);
  }
  static int16_t DefineVector(const SoVectorHeader* h, uint32_t u1, uint32_t u2) {
    return OneRecord<SO_DEFINEVECTOR>(u1, u2, h, sizeof(SoVectorHeader));
  }
  static int16_t DrawObject(uint16_t c, uint16_t n, const void* p, uint32_t u1, uint32_t u2) {
    return CodeCountData<SO_DRAWOBJECT>(c, n, p, u1, u2);
  }
  static int16_t SetDrawAttr(uint16_t c, uint16_t n, const void* p, uint32_t u1, uint32_t u2) {
    return CodeCountData<SO_SETDRAWATTR>(c, n, p, u1, u2);
  }
  static int16_t BeginTable(uint32_t u1, uint32_t u2) { return Plain<SO_BEGINTABLE>(u1, u2); }
  static int16_t EndTable(uint32_t u1, uint32_t u2) { return Plain<SO_ENDTABLE>(u1, u2); }
  static int16_t DefineRow(int32_t left, uint16_t height, uint16_t rule, uint16_t gap,
                           uint16_t align, uint16_t cells, uint32_t u1, uint32_t u2) {
    return Plain<SO_DEFINEROW>(u1, u2, left, height, rule, gap, align, cells);
  }
  static int16_t DefineCell(const SoCellFormat* c, uint32_t u1, uint32_t u2) {
    return OneRecord<SO_DEFINECELL>(u1, u2, c, sizeof(SoCellFormat));
  }
  static int16_t EmbedGraphic(const SoGraphicRef* r, uint32_t u1, uint32_t u2) {
    return OneRecord<SO_EMBEDGRAPHIC>(u1, u2, r, sizeof(SoGraphicRef));
  }
  static int16_t MovePosition(const SoPosition* p, uint32_t u1, uint32_t u2) {
    return OneRecord<SO_MOVEPOSITION>(u1, u2, p, sizeof(SoPosition));
  }
  static int16_t DrawRule(const SoPosition* p, uint32_t color, uint16_t shade, int32_t width,
                          int32_t height, uint32_t u1, uint32_t u2) {
    D* d = Find(u1, u2);
    if (d == nullptr) return 0;
    Call call = Begin(SO_DRAWRULE);
    call.Push(color);
    call.Push(shade);
    call.Push(width);
    call.Push(height);
    call.record = Record(d, call, p, sizeof(SoPosition));
    return d->Deliver(call);
  }
  static int16_t SetSheetInfo(const SoSheetInfo* s, uint32_t u1, uint32_t u2) {
    return OneRecord<SO_SETSHEETINFO>(u1, u2, s, sizeof(SoSheetInfo));
  }
  static int16_t BeginDocProperty(uint16_t one, uint16_t zero, int32_t flag,
                                  const SoDocProperty* p, uint32_t u1, uint32_t u2) {
    D* d = Find(u1, u2);
    if (d == nullptr) return 0;
    Call call = Begin(SO_BEGINDOCPROPERTY);
    call.Push(one);
    call.Push(zero);
    call.Push(flag);
    call.record = Record(d, call, p, sizeof(SoDocProperty));
    return d->Deliver(call);
  }
  static int16_t EndDocProperty(uint16_t one, uint16_t zero, int32_t flag, uint32_t u1,
                                uint32_t u2) {
    return Plain<SO_ENDDOCPROPERTY>(u1, u2, one, zero, flag);
  }

  // ---- routines that do nothing ----
  template <class Fn>
  struct NoOp;
  // The arguments are taken from the routine's own pointer type, so the plug-in calls a function
  // with exactly the signature it expects.
  template <class... A>
  struct NoOp<int16_t (*)(A...)> {
    static int16_t Run(A...) { return 0; }
  };
  static int16_t NoOpBreak(uint16_t code, uint32_t, uint32_t u1, uint32_t u2) {
    // Step needs the two codes to learn how a read ended. Deliver does not run for this routine,
    // so they are set here. Other breaks are answered with 0 and leave no trace.
    if (code != SO_BREAK_EOF && code != SO_BREAK_SECTION) return 0;
    if (D* d = Find(u1, u2)) {
      d->stopCode_ = code;
      d->lastBreak_ = code;
    }
    return 1;
  }
  static int16_t NoOpLoad(uint16_t, SoIndexBlock*, uint32_t, uint32_t) { return -1; }

  // The calls that tell the host a section's layout, and the column range
  // the host answers from it, are the real ones (rare calls): a sheet read
  // through routines that do nothing still gets every row of every column.
  static constexpr bool KeptInNoOp(int id) {
    return id == SO_SETSECTIONTYPE || id == SO_BEGINCOLUMNS || id == SO_DEFINECOLUMN ||
           id == SO_SETSHEETINFO || id == SO_GETCOLUMNRANGE;
  }

  template <int Id>
  static SoRoutine NoOpFor() {
    if constexpr (Id == SO_BREAK) {
      return reinterpret_cast<SoRoutine>(&NoOpBreak);
    } else if constexpr (Id == SO_LOADINDEXBLOCK) {
      return reinterpret_cast<SoRoutine>(&NoOpLoad);
    } else if constexpr (KeptInNoOp(Id)) {
      // These come from the decoder table, so in this mode too they find the document, update its
      // layout and reach the sinks.
      return Decoders()[Id];
    } else {
      using Fn = typename sf::RoutineType<Id>::type;
      return reinterpret_cast<SoRoutine>(&NoOp<Fn>::Run);
    }
  }

  template <int... Ids>
  static std::array<SoRoutine, 65> NoOpTable(std::integer_sequence<int, Ids...>) {
    // The table is indexed by routine id; entries for ids outside the list stay null.
    std::array<SoRoutine, 65> table{};
    ((table[Ids] = NoOpFor<Ids>()), ...);
    return table;
  }

  static const std::array<SoRoutine, 65>& NoOps() {
    static const auto table = NoOpTable(CallableRoutineIds{});
    return table;
  }

  template <class Fn>
  static SoRoutine R(Fn fn) {
    // The table holds one common pointer type. A routine must be called with its real signature,
    // not through SoRoutine as it stands.
    return reinterpret_cast<SoRoutine>(fn);
  }

  static const std::array<SoRoutine, 65>& Decoders() {
    static const std::array<SoRoutine, 65> table = [] {
      std::array<SoRoutine, 65> t{};
// A row of the list fills the entry SO_name with the function called `camel`, so a new row needs a
// function of that name in this struct or the build stops.
#define SF_DECODER(name, id, slot, camel) t[SO_##name] = R(&camel);
      SO_ROUTINE_LIST(SF_DECODER)
#undef SF_DECODER
      return t;
    }();
    return table;
  }
};

// A buffer of exactly `size` bytes whose last byte lies just before an
// inaccessible page, so that a read or write past it faults at once (also
// where a heap block would have room after it). Null for size 0.
std::shared_ptr<uint8_t> GuardedBuffer(size_t size) {
  if (size == 0) return nullptr;
  static const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // With pages of 4096 bytes, size 5000 takes two pages and one guard page. The buffer starts at
  // 8192 - 5000 = 3192 and ends right at the guard. Its start is therefore aligned only as far as
  // the size allows.
  const size_t pages = (size + page - 1) / page;
  const size_t length = (pages + 1) * page;
  void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // When the mapping or its protection fails, a zeroed heap block of the same size serves instead,
  // without the guard page.
  auto plain = [size] {
    return std::shared_ptr<uint8_t>(new uint8_t[size](), std::default_delete<uint8_t[]>());
  };
  if (base == MAP_FAILED) return plain();
  auto* bytes = static_cast<uint8_t*>(base);
  if (mprotect(bytes + pages * page, page, PROT_NONE) != 0) {
    munmap(base, length);
    return plain();
  }
  // The pointer given out lies inside the mapping, so the deleter ignores it and unmaps from the
  // kept base over the full length, guard page included.
  return std::shared_ptr<uint8_t>(bytes + pages * page - size,
                                  [base, length](uint8_t*) { munmap(base, length); });
}

// ---- Document ----

PluginIdentity PluginIdentity::Of(const Plugin& plugin) {
  // Restore compares this with the identity in a bookmark, because saved plug-in data has meaning
  // only for the plug-in that wrote it.
  const PluginInfo& info = plugin.info();
  return PluginIdentity{plugin.name(),  info.saveDataSize,    info.buildDate,
                        info.buildTime, info.sectionDataSize, info.signature};
}

// The file is only borrowed here, so the caller must keep it alive until Close is done. The other
// constructor takes the file over.
Document::Document(std::shared_ptr<Plugin> plugin, HostFileBase& file)
    : plugin_(std::move(plugin)), file_(&file) {}

Document::Document(std::shared_ptr<Plugin> plugin, std::unique_ptr<HostFileBase> file)
    : plugin_(std::move(plugin)), ownedFile_(std::move(file)), file_(ownedFile_.get()) {}

Document::~Document() {
  Close();
  // The window's pointers lead into this object's buffer and must not outlast it.
  if (gWindow.doc == this) gWindow = {};
}

uint64_t Document::StaleCalls() { return StaleCount(); }

SoRoutine Document::InstalledRoutine(unsigned id) {
  // The decoder is given even for a document in NoOp mode, and ids that are not callable give
  // null.
  return SoIdIsCallable(id) ? RoutineTable::Decoders()[id] : nullptr;
}

template <class Fn>
auto Document::Enter(EntryPoint entry, Fn&& fn) {
  ScopedOpenContext context(this);
  struct Inside {
    int& depth;
    // The depth is lowered by a destructor, so it is right also when `fn` throws. DoSpecial reads
    // it to refuse a call made from inside another.
    explicit Inside(int& d) : depth(d) { ++depth; }
    ~Inside() { --depth; }
  } inside(entered_);
  // A section announced again is the plug-in's business only: its sinks
  // see neither its output nor the call.
  const bool tell = !discarding_;
  if (tell) {
    for (OutputSink* sink : sinks_) sink->OnEntry(entry);
  }
  // Characters gathered during the call reach the sinks before its return.
  struct Gathering {
    Document* doc;
    size_t before;
    Document* windowBefore;
    explicit Gathering(Document* d) : doc(d), before(d->gatherLimit_), windowBefore(gWindow.doc) {
      // A limit of 0 turns gathering off. Characters then go through Deliver one by one, which
      // also keeps discarded ones from the sinks.
      doc->gatherLimit_ = doc->gatherChars_ && !doc->discarding_ ? doc->chars_.size() : 0;
      doc->OpenWindow();
    }
    ~Gathering() {
      // The order matters: the run is handed on while it can still be counted, then the earlier
      // limit returns, and only then does the window go back to the document that had it. This
      // lets one document's entry point run inside another's.
      doc->FlushChars();
      doc->gatherLimit_ = before;
      CloseWindow();
      if (windowBefore != nullptr) windowBefore->OpenWindow();
    }
  };
  struct Report {
    Document* doc;
    uint64_t before;
    ~Report() {
      // `report` is declared outside the scope of Gathering and so is destroyed later. Its
      // difference thus includes characters lost in the last flush. An exception from Note is
      // swallowed, since it may not leave a destructor.
      if (doc->lostCalls_ == before) return;
      try {
        doc->Note("the host ran out of memory and lost " +
                  std::to_string(doc->lostCalls_ - before) + " output call(s)");
      } catch (...) {
      }
    }
  } report{this, lostCalls_};
  if constexpr (std::is_void_v<decltype(fn())>) {
    {
      const Gathering gathering(this);
      fn();
    }
    if (tell) {
      for (OutputSink* sink : sinks_) sink->OnReturn(entry, 0);
    }
  } else {
    const auto result = [&] {
      // The inner scope ends before OnReturn, so the destructor hands on the last characters
      // first.
      const Gathering gathering(this);
      return fn();
    }();
    if (tell) {
      for (OutputSink* sink : sinks_) sink->OnReturn(entry, result);
    }
    return result;
  }
}

void Document::Note(std::string note) {
  // Waiting characters go first, so the note reaches the sinks at its true place in the output.
  FlushChars();
  for (OutputSink* sink : sinks_) sink->OnHostNote(note);
  hostNotes_.push_back(std::move(note));
}

int16_t Document::AnswerBreak(uint16_t code) {
  FlushChars();  // the budget counts them
  int16_t answer = 0;
  if (code == SO_BREAK_EOF || code == SO_BREAK_SECTION) {
    answer = 1;
  } else if (direct_) {
    // A record read directly stops nothing and counts for no policy.
    return 0;
  } else {
    switch (policy_.kind) {
      case BreakPolicy::Kind::SectionsOnly: answer = 0; break;
      case BreakPolicy::Kind::EveryBreak: answer = 1; break;
      // With n = 3 the breaks are answered 0, 0, 1, 0, 0, 1. The end of a section or of the file
      // does not count.
      case BreakPolicy::Kind::EveryNth: answer = (++breakCount_ % policy_.n) == 0 ? 1 : 0; break;
    }
  }
  // A budget of 0 sets no limit. It is looked at only here, so a plug-in past its budget is
  // stopped at its next break, whatever the policy says.
  if (outputBudget_ != 0 && outputCalls_ >= outputBudget_) answer = 1;
  // The code is stored only for a stop, so Step can tell a break that was answered with 1 from one
  // that was passed over.
  if (answer != 0) stopCode_ = code;
  return answer;
}

int16_t Document::Deliver(Call& call) {
  // Characters gathered before this call must reach the sinks before it does.
  FlushChars();
  // The code stands only while the break is the latest output; another call sets it back to 0.
  // Step uses this to judge a read that returns nonzero.
  lastBreak_ = call.id == SO_BREAK ? static_cast<int>(call.arg(0)) : 0;
  ++outputCalls_;
  // A discarded call is still counted and answered, so the plug-in notices no difference.
  if (!discarding_) {
    // No exception goes back into the plug-in: a sink that fails loses
    // the call, and the driver says so when the entry point returns.
    try {
      for (OutputSink* sink : sinks_) sink->OnCall(call);
    } catch (...) {
      ++lostCalls_;
    }
  }
  return call.answer;
}

// A character is the most frequent call: inside an entry point, when every
// sink takes runs of characters, it is gathered (by SOEMITCHAR itself while
// there is room) and handed on with the characters around it. Gathered
// characters are counted as output calls when they are handed on.
int16_t Document::DeliverChar(uint16_t c) {
  if (gatherLimit_ != 0) {
    // The run so far is handed on first, which makes room when the window was full and keeps the
    // order.
    FlushChars();
    const size_t n = Gathered();
    chars_[n] = c;
    SetGathered(n + 1);
    return 0;
  }
  Call call = CharCall(c);
  return Deliver(call);
}

// The window becomes this document's while it gathers (and is registered:
// its key is known); whose it was keeps its count.
void Document::OpenWindow() {
  CloseWindow();
  // Before registration there is no key a character call could carry, so no window can be opened.
  if (!registered_ || gatherLimit_ == 0) return;
  // The window starts behind the characters gathered so far, so a run broken off by another
  // document goes on where it stopped.
  gWindow = {KeyOf(slot_, generation_), this, chars_.data() + gathered_, chars_.data() + gatherLimit_};
}

void Document::CloseWindow() {
  // The count goes back to the document before the window is cleared; otherwise the characters
  // stored through `next` would be forgotten.
  if (gWindow.doc != nullptr) gWindow.doc->gathered_ = gWindow.doc->Gathered();
  gWindow = {};
}

void Document::HandOnChars() {
  const std::span<const uint16_t> chars(chars_.data(), Gathered());
  // The count is set to 0 before the sinks run, so a flush started from within a sink does not
  // hand on the same run again. The span keeps its own length.
  SetGathered(0);
  outputCalls_ += chars.size();
  lastBreak_ = 0;
  try {
    for (OutputSink* sink : sinks_) sink->OnChars(chars);
  } catch (...) {
    // A sink that throws ends the loop, and the whole run counts as lost, one call for each
    // character.
    lostCalls_ += chars.size();
  }
}

// Index blocks and the section type are left alone: the blocks must stay loadable across sections,
// and the type has its own routine.
void Document::ResetSectionState() {
  columns_ = 0;
  columnOrder_ = false;
  sheetRows_ = 0;
  bitmap_.reset();
  fields_.clear();
  fieldCursor_ = 0;
}

bool Document::Open(uint16_t fileId, const std::string& path) {
  // A document is opened at most once. A failed Open sets closed_ too, so another try ends here
  // and Close has nothing left to do.
  if (opened_ || closed_ || inst_ != 0) {
    message_ = "the document is already open or closed";
    return false;
  }
  const EntryPoints& e = plugin_->entry();
  inst_ = Enter(EntryPoint::AllocProc, [&] { return e.allocProc(); });
  if (inst_ == 0) {
    message_ = plugin_->name() + ": SFALLOCPROC gives no instance";
    openResult_ = SF_OPEN_NOMEMORY;
    closed_ = true;
    return false;
  }
  // Every document starts with its file at position 0.
  file_->Seek(HOSTSEEK_SET, 0);
  Enter(EntryPoint::LocalUp, [&] { e.localUp(file_->c(), &stream_, inst_); });
  // Without a stream there is nothing to shut down but the instance, so only SFFREEPROC follows.
  if (stream_ == nullptr) {
    Enter(EntryPoint::FreeProc, [&] { e.freeProc(inst_); });
    inst_ = 0;
    message_ = plugin_->name() + ": SFLOCALUP gives no stream";
    openResult_ = SF_OPEN_NOMEMORY;
    closed_ = true;
    return false;
  }
  const auto& routines = mode_ == OutputMode::NoOp ? RoutineTable::NoOps() : RoutineTable::Decoders();
  Enter(EntryPoint::SetSortN, [&] {
    // Ids that are not callable have null entries in the tables and are not passed on.
    for (uint16_t id = 1; id <= 63; ++id) {
      if (SoIdIsCallable(id)) e.setSortN(id, routines[id], inst_);
    }
  });
  auto& slots = Slots();
  // The first free slot is taken and a new one is added only if none is free, so the table grows
  // to the largest number of documents open at once.
  slot_ = 0;
  while (slot_ < slots.size() && slots[slot_].doc != nullptr) ++slot_;
  if (slot_ == slots.size()) slots.emplace_back();
  // Raising the generation first makes calls meant for the slot's former document miss this one.
  generation_ = ++slots[slot_].generation;
  slots[slot_].doc = this;
  registered_ = true;
  // The plug-in gives this pair back with its output calls. The slot must be filled before, so
  // that output from here on finds the document.
  Enter(EntryPoint::SetUser, [&] { e.setUser(slot_, generation_, inst_); });

  const FileTypeRow type = DescribeFileType(plugin_.get(), fileId);
  openInfo_ = OpenInfo{};
  openInfo_.fileClass = type.fileClass;
  openInfo_.charSet = CHARSET_ANSI;
  std::strncpy(openInfo_.typeName, type.name.c_str(), SF_TYPENAME_SIZE - 1);
  openResult_ = Enter(EntryPoint::StreamOpen, [&] {
    return e.streamOpen(stream_, fileId, path.c_str(), &openInfo_, inst_);
  });
  // The plug-in may have written its own name into the field, so the last byte is made a
  // terminator whatever it left there.
  openInfo_.typeName[SF_TYPENAME_SIZE - 1] = '\0';
  if (openResult_ != 0) {
    message_ = plugin_->name() + " refuses the document (code " + std::to_string(openResult_) + ")";
    // The stream was not opened, so SFSTREAMCLOSE is left out. The slot is given up only after the
    // last entry point has returned.
    void* back = nullptr;
    Enter(EntryPoint::LocalDown, [&] { e.localDown(stream_, &back, inst_); });
    Enter(EntryPoint::FreeProc, [&] { e.freeProc(inst_); });
    inst_ = 0;
    stream_ = nullptr;
    GiveUpSlot(slot_);
    registered_ = false;
    companions_.clear();
    closed_ = true;
    return false;
  }
  opened_ = true;
  for (OutputSink* sink : sinks_) sink->OnOpened(fileId, openInfo_);
  return true;
}

Place Document::TakePlace() {
  const EntryPoints& e = plugin_->entry();
  const PluginInfo& info = plugin_->info();
  Place place;
  // The position is told before the data is fetched. GivePlace goes the other way: data first,
  // then SFSTREAMSEEK. An answer other than 0 is only noted and the place is still taken.
  const int16_t told = Enter(EntryPoint::StreamTell, [&] { return e.streamTell(stream_, inst_); });
  if (told != 0) Note("SFSTREAMTELL gives " + std::to_string(told));
  if (!saveBuffer_) saveBuffer_ = GuardedBuffer(info.saveDataSize);
  // Clearing the buffer first gives bytes the plug-in does not write a fixed value, not one left
  // from an earlier place.
  std::memset(saveBuffer_.get(), 0, info.saveDataSize);
  Enter(EntryPoint::GetData, [&] { e.getData(saveBuffer_.get(), inst_); });
  place.saveData.assign(saveBuffer_.get(), saveBuffer_.get() + info.saveDataSize);
  if (info.sectionDataSize > 0 && e.getSectionData != nullptr) {
    if (!sectionBuffer_) sectionBuffer_ = GuardedBuffer(info.sectionDataSize);
    std::memset(sectionBuffer_.get(), 0, info.sectionDataSize);
    Enter(EntryPoint::GetSectionData, [&] { e.getSectionData(sectionBuffer_.get(), inst_); });
    place.sectionData.assign(sectionBuffer_.get(), sectionBuffer_.get() + info.sectionDataSize);
  }
  return place;
}

bool Document::GivePlace(const Place& place) {
  const EntryPoints& e = plugin_->entry();
  const PluginInfo& info = plugin_->info();
  // The sizes are checked before anything is copied, so a place that does not fit leaves the
  // plug-in untouched.
  if (place.saveData.size() != info.saveDataSize ||
      (info.sectionDataSize > 0 && place.sectionData.size() != info.sectionDataSize)) {
    message_ = "the place does not fit the plug-in's data sizes";
    return false;
  }
  if (!saveBuffer_) saveBuffer_ = GuardedBuffer(info.saveDataSize);
  std::memcpy(saveBuffer_.get(), place.saveData.data(), info.saveDataSize);
  Enter(EntryPoint::SetData, [&] { e.setData(saveBuffer_.get(), inst_); });
  if (info.sectionDataSize > 0 && e.setSectionData != nullptr) {
    if (!sectionBuffer_) sectionBuffer_ = GuardedBuffer(info.sectionDataSize);
    std::memcpy(sectionBuffer_.get(), place.sectionData.data(), info.sectionDataSize);
    Enter(EntryPoint::SetSectionData, [&] { e.setSectionData(sectionBuffer_.get(), inst_); });
  }
  const int16_t r = Enter(EntryPoint::StreamSeek, [&] { return e.streamSeek(stream_, inst_); });
  // Here every nonzero answer is a failure, while for SFSTREAMSECTION only a negative one is.
  if (r != 0) {
    failureCode_ = r;
    message_ = plugin_->name() + ": SFSTREAMSEEK failed (code " + std::to_string(r) + ")";
    return false;
  }
  return true;
}

bool Document::Announce() {
  const EntryPoints& e = plugin_->entry();
  // A section below announced_ has reached the sinks before. The plug-in still has to be told of
  // it again after a return, but its output is then discarded.
  const bool known = section_ < announced_;
  if (sectionFirstBlock_.size() <= section_) sectionFirstBlock_.resize(section_ + 1, SIZE_MAX);
  // SIZE_MAX marks a section without a first block yet. It gets the number of blocks held now, and
  // later announcements start again from that number.
  if (sectionFirstBlock_[section_] == SIZE_MAX) sectionFirstBlock_[section_] = indexBlocks_.size();
  nextBlock_ = sectionFirstBlock_[section_];
  discarding_ = known;
  const int16_t r =
      Enter(EntryPoint::StreamSection, [&] { return e.streamSection(stream_, inst_); });
  discarding_ = false;
  if (!known) announced_ = section_ + 1;
  // A positive answer is no failure (some plug-ins give 1 for a section
  // announced).
  if (r < 0) {
    failureCode_ = r;
    message_ = plugin_->name() + ": SFSTREAMSECTION failed (code " + std::to_string(r) + ")";
    return false;
  }
  return true;
}

bool Document::BeginSection() {
  if (!opened_ || closed_ || ended_ || !sectionDue_) return false;
  if (sectionBegins_.size() <= section_) sectionBegins_.resize(section_ + 1);
  // The place must be taken before the announcement, because Restore gives it back and then
  // announces again. It is taken once for a section and kept.
  if (!sectionBegins_[section_]) sectionBegins_[section_] = TakePlace();
  if (!Announce()) return false;
  sectionDue_ = false;
  return true;
}

std::optional<int16_t> Document::ReadRecord(uint32_t key) {
  if (!opened_ || closed_ || ended_ || sectionDue_) {
    message_ = "no section is being read";
    return std::nullopt;
  }
  if (sectionType_ != SO_SECTION_DATABASE) {
    message_ = "records are read directly only in a database section";
    return std::nullopt;
  }
  const EntryPoints& e = plugin_->entry();
  if (e.streamReadRecord == nullptr) {
    message_ = plugin_->name() + " has no SFSTREAMREADRECORD";
    return std::nullopt;
  }
  // A direct read may not disturb the reading in sequence, so both codes are put back afterwards.
  const int stop = stopCode_;
  const int last = lastBreak_;
  // A record starts with its first field, so the cursor is set to 0 before the read, and again
  // after it for whatever is read next.
  fieldCursor_ = 0;
  // While this is set, AnswerBreak answers a record's break with 0 and does not count it for the
  // policy.
  direct_ = true;
  const int16_t answer = Enter(EntryPoint::StreamReadRecord,
                               [&] { return e.streamReadRecord(stream_, key, inst_); });
  direct_ = false;
  fieldCursor_ = 0;
  stopCode_ = stop;
  lastBreak_ = last;
  return answer;
}

bool Document::DoSpecial(HGLOBAL16 requestBlock, SFPROGRESS_FN progress, uint32_t progressValue,
                         uint16_t* result) {
  if (!opened_ || closed_) {
    message_ = "the document is not open";
    return false;
  }
  // This refuses, for example, a call made by a sink while it is handling output.
  if (entered_ > 0) {
    message_ = "SFDOSPECIAL cannot be called from inside a call of the plug-in";
    return false;
  }
  const EntryPoints& e = plugin_->entry();
  if (e.doSpecial == nullptr) {
    message_ = plugin_->name() + " has no SFDOSPECIAL";
    return false;
  }
  // A plug-in without a special request of its own leaves the word as it
  // is: no outcome, rather than a 0 that would read as done.
  uint16_t word = kNoSpecialResult;
  Enter(EntryPoint::DoSpecial, [&] {
    e.doSpecial(stream_, 0, requestBlock, progress, progressValue, &word, 0, 0, inst_);
  });
  // True tells only that the entry point was called; how the request ended stands in `result`.
  if (result != nullptr) *result = word;
  return true;
}

StepResult Document::Step() {
  if (ended_) return StepResult::Ended;
  if (!opened_ || closed_) {
    if (message_.empty()) message_ = "the document is not open";
    return StepResult::Failed;
  }
  if (sectionDue_) {
    if (!BeginSection()) return StepResult::Failed;
  }
  const EntryPoints& e = plugin_->entry();
  // Both codes are cleared so that what they hold after the call comes from this read alone.
  stopCode_ = 0;
  lastBreak_ = 0;
  const int16_t r = Enter(EntryPoint::StreamRead, [&] { return e.streamRead(stream_, inst_); });
  int outcome = stopCode_;
  if (r != 0) {
    // A nonzero answer is accepted if the last output was the end of the file or of a section;
    // that break then gives the outcome. With any output after the break, lastBreak_ is 0 and the
    // read has failed.
    if (lastBreak_ != SO_BREAK_EOF && lastBreak_ != SO_BREAK_SECTION) {
      failureCode_ = r;
      message_ = plugin_->name() + ": SFSTREAMREAD failed (code " + std::to_string(r) + ")";
      return StepResult::Failed;
    }
    outcome = lastBreak_;
  }
  switch (outcome) {
    case SO_BREAK_EOF:
      ended_ = true;
      readsWithoutStop_ = 0;
      return StepResult::Ended;
    case SO_BREAK_SECTION:
      // The number moves on at once, but the section is announced only by the next Step, so a
      // caller can stop or take a bookmark in between.
      ++section_;
      sectionDue_ = true;
      readsWithoutStop_ = 0;
      return StepResult::SectionEnded;
    case 0:
      Note("SFSTREAMREAD returned 0 without being stopped");
      // Reads of this kind are let through, but the 64th in a row fails. Without the limit
      // ReadToEnd could loop forever; any break that stops a read starts the count anew.
      if (++readsWithoutStop_ >= kMaxReadsWithoutStop) {
        failureCode_ = -1;
        message_ = plugin_->name() + ": SFSTREAMREAD keeps returning without reaching a break";
        return StepResult::Failed;
      }
      return StepResult::Stopped;
    default:
      readsWithoutStop_ = 0;
      return StepResult::Stopped;
  }
}

StepResult Document::ReadToEnd() {
  for (;;) {
    const StepResult r = Step();
    // Stopped and SectionEnded only mean that there is more to read, so the loop goes on.
    if (r == StepResult::Ended || r == StepResult::Failed) return r;
  }
}

std::optional<Bookmark> Document::Mark() {
  if (!opened_ || closed_) return std::nullopt;
  Bookmark mark;
  mark.plugin = PluginIdentity::Of(*plugin_);
  mark.section = section_;
  if (sectionBegins_.size() <= section_) sectionBegins_.resize(section_ + 1);
  // If the section is still due, the plug-in stands at its beginning, and the place taken now is
  // the one BeginSection will find and keep.
  if (!sectionBegins_[section_]) sectionBegins_[section_] = TakePlace();
  mark.sectionBegin = *sectionBegins_[section_];
  mark.place = TakePlace();
  for (const OutputSink* sink : sinks_) {
    // Sinks that note nothing leave no entry, so positions in the list do not match those of the
    // sinks. ReturnedTo therefore hands the whole list to each sink.
    if (auto noted = sink->NotePlace()) mark.sinkPlaces.push_back(std::move(noted));
  }
  return mark;
}

bool Document::Restore(const Bookmark& bookmark) {
  if (!opened_ || closed_) {
    message_ = "the document is not open";
    return false;
  }
  if (!(bookmark.plugin == PluginIdentity::Of(*plugin_))) {
    message_ = "the bookmark was taken with another plug-in";
    return false;
  }
  // The way back has three steps: the place before the section, the announcement, which lets the
  // plug-in set up the section, and then the exact place. The section number must be set before
  // Announce, which works on section_.
  if (!GivePlace(bookmark.sectionBegin)) return false;
  section_ = bookmark.section;
  if (sectionBegins_.size() <= section_) sectionBegins_.resize(section_ + 1);
  sectionBegins_[section_] = bookmark.sectionBegin;
  if (!Announce()) return false;
  if (!GivePlace(bookmark.place)) return false;
  // The sinks go back only after the plug-in has, so a failed step above leaves them where they
  // were.
  for (OutputSink* sink : sinks_) sink->ReturnedTo(bookmark.sinkPlaces);
  // The section has just been announced and must not be announced again by Step. Clearing ended_
  // lets a document read to its end go on from the bookmark.
  sectionDue_ = false;
  ended_ = false;
  return true;
}

void Document::Close() {
  if (closed_) return;
  // Set first, so a second Close, such as the destructor's after an explicit one, returns at once.
  closed_ = true;
  const EntryPoints& e = plugin_->entry();
  if (opened_) {
    Enter(EntryPoint::StreamClose, [&] { e.streamClose(stream_, inst_); });
    void* back = nullptr;
    Enter(EntryPoint::LocalDown, [&] { e.localDown(stream_, &back, inst_); });
    if (back != file_->c()) Note("SFLOCALDOWN does not give back the document's file");
    Enter(EntryPoint::FreeProc, [&] { e.freeProc(inst_); });
    inst_ = 0;
    stream_ = nullptr;
  }
  if (registered_) {
    // The slot is given up after the plug-in's last entry point, so output sent while closing
    // still finds the document.
    GiveUpSlot(slot_);
    registered_ = false;
  }
  if (!companions_.empty()) {
    Note(std::to_string(companions_.size()) + " file(s) the plug-in opened were left open");
    companions_.clear();
  }
  opened_ = false;
  // An owned file goes last, because the plug-in uses it until SFLOCALDOWN and the check above
  // compares against it.
  ownedFile_.reset();
}

std::optional<std::filesystem::path> Document::DocumentDirectory() const {
  return file_->Directory();
}

void Document::Adopt(std::unique_ptr<HostFileBase> file) {
  if (const auto* os = dynamic_cast<const OsFile*>(file.get())) {
    // A path is listed once even if the file is opened repeatedly, and it stays listed after
    // Release.
    if (std::find(companionPaths_.begin(), companionPaths_.end(), os->path()) ==
        companionPaths_.end()) {
      companionPaths_.push_back(os->path());
    }
  }
  companions_.push_back(std::move(file));
}

bool Document::Release(HostFileBase* file) {
  // Only files held here can be released. Erasing the entry destroys the file, so the pointer is
  // dead afterwards; an unknown pointer changes nothing and gives false.
  auto it = std::find_if(companions_.begin(), companions_.end(),
                         [file](const auto& held) { return held.get() == file; });
  if (it == companions_.end()) return false;
  companions_.erase(it);
  return true;
}

}  // namespace sf::host
