// The frame built into every plug-in: the exported entry points, the
// per-document instance, the output table and the answers of SFGETINFO.
//
// A plug-in describes itself with a traits struct and defines its entry
// points with SF_DEFINE_FILTER(Traits) in one source file:
//
//   struct MyTraits {
//     static constexpr uint16_t kSaveDataSize = 6;       // code 1
//     static constexpr uint16_t kPrivateDataSize = 14;   // code 2
//     static constexpr uint16_t kValue3 = 0;             // code 3
//     static constexpr uint16_t kValue10 = 0;            // code 10
//     static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
//     static constexpr int kSlots = 64;                  // or 63
//     static constexpr sf::FileType kFileTypes[] = {{4000, FILECLASS_WORDPROCESSOR, "..."}};
//     static constexpr char kBuildDate[] = "Dec 13 1994";
//     static constexpr char kBuildTime[] = "08:41:03";
//     using SaveData = MySave;        // packed, exactly kSaveDataSize bytes
//     using SectionData = sf::NoSectionData;   // or a packed struct (code 11)
//     using State = MyState;          // the rest of the per-document data
//     using Doc = sf::Doc<MySave, MyState>;   // or sf::Doc<MySave, MyState, MySection>
//     static int16_t Open(Doc&, uint16_t fileId, const char* path, OpenInfo* info);
//     static int16_t Read(Doc&);
//     // optional: Section, Tell, Seek, Close (Doc&), ReadRecord(Doc&, uint32_t),
//     // DoSpecial(Doc&, ...); optional constants kTell, kSeek (TellKind).
//   };
//   SF_DEFINE_FILTER(MyTraits)
//
// The module description ("Stream Filter DLL - <family> - Level:04") comes
// from the build (SF_FILTER_FAMILY) and is kept in the library's
// "sfdescription" section; the FileTypeEntry rows of kFileTypes (class and
// type name of each FileId) in its "sffiletypes" section, for the host.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "sf/hostif.h"
#include "sf/output.hpp"
#include "sf/stream.hpp"

namespace sf {

// Fixed at compile time by T::kStreamMode. Frame only ever asks whether the mode is Buffered, so
// the two direct modes take the same branches in LocalUp, LocalDown and the default tell and seek.
enum class StreamMode {
  Buffered,       // SFLOCALUP wraps the host file in a FilterStream
  Direct,         // SFLOCALUP hands the host file back; the plug-in makes its own streams
  DirectNoStream  // the same, and the plug-in reads through the raw helpers only
};

// What the default SFSTREAMTELL / SFSTREAMSEEK do.
enum class TellKind {
  // StreamTell and StreamSeek have to agree on this: a seek of kind Position reads the 4 bytes
  // that a tell of kind Position wrote.
  Position,     // the stream position in the first 4 bytes of the SaveData
  KeepsNothing  // nothing is written or moved; gives 0
};

// Marks a plug-in without SectionData. kHasSectionData compares against this exact type, so
// another empty struct would count as real section data of size 1.
struct NoSectionData {};

// One row of T::kFileTypes. Only id, fileClass and name reach the host through FileTypeEntries;
// charSet stays inside the plug-in.
struct FileType {
  uint16_t id;
  uint8_t fileClass;
  const char* name;
  uint16_t charSet = 0;  // CHARSET_*, or 0 when the open decides (sf/openinfo.hpp)
};

// Handles run from 1 to 256, with 0 kept for "no instance", so a handle is the table index plus
// one.
inline constexpr int kMaxInstances = 256;

// Selects the section copy code at compile time, and in SFGETRTNS decides whether the two section
// entries are filled or stay null.
template <class T>
inline constexpr bool kHasSectionData = !std::is_same_v<typename T::SectionData, NoSectionData>;

// Everything that belongs to one open document. Plug-in code names it by
// its data types, so that it can be used before the traits are complete.
template <class SaveT, class StateT, class SectionT = NoSectionData>
struct Doc {
  // The bytes that SFGETDATA copies out and SFSETDATA overwrites as a block, so it must not hold
  // pointers or anything else that stops being valid between the two calls.
  SaveT save;
  [[no_unique_address]] SectionT section;
  // Neither GetData nor SetData touches this part. Whatever has to follow a seek back to an
  // earlier place belongs in save or section, or must be rebuilt by T::Seek.
  StateT state;
  // Default-built at first; AllocProc replaces it with one bound to the slot table and user values
  // of the owning Instance.
  Output out;
  // The stream argument of the entry point being run: a FilterStream in
  // buffered mode, the HostFile itself in direct mode.
  void* stream = nullptr;
  // The instance's own 1-based handle, set once by AllocProc.
  uint16_t handle = 0;

  // An unchecked cast that is valid only in Buffered mode. In a direct mode the pointer is a
  // HostFile, and using it as a FilterStream would be undefined behaviour.
  FilterStream* fs() const { return static_cast<FilterStream*>(stream); }
  // The counterpart of fs() for the direct modes, equally unchecked.
  HostFile* file() const { return static_cast<HostFile*>(stream); }
};

// Must name the same type as T::Doc, because Frame passes a DocOf<T>& to T::Open, T::Read and the
// optional handlers.
template <class T>
using DocOf = Doc<typename T::SaveData, typename T::State, typename T::SectionData>;

// What one handle stands for. It lives on the heap and is not moved while the handle is live,
// because doc.out was built from the addresses of table and user.
template <class T>
struct Instance {
  DocOf<T> doc;
  // Indexed by slot, not by routine id; the two differ for ids 14, 15 and 16. ResetSlots and
  // SetSortN write it.
  std::array<SoRoutine, T::kSlots> table;
  // The two values from SFSETUSER. They are zero until the host sets them, since AllocProc
  // value-initialises the instance.
  uint32_t user[2];
  uint8_t reserved[4];
};

// Turns a traits struct into the bodies of the exported entry points. A document goes through
// AllocProc, LocalUp, SetSortN and SetUser, StreamOpen, StreamSection and StreamRead, then
// StreamClose, LocalDown and FreeProc. SetSortN has to follow LocalUp, which puts the null
// routines back into the table. The Stream calls and DoSpecial go through Enter, which checks the
// handle and stores the stream for the plug-in code.
template <class T>
class Frame {
  // The highest id with a routine is 63. A 63-slot table has no place for id 64, and SetSortN
  // refuses that id there.
  static_assert(T::kSlots == 63 || T::kSlots == 64, "63 or 64 output slots");
  // GetData and SetData copy kSaveDataSize bytes, and code 1 reports that number to the host. A
  // struct of another size would make the copies overrun it or leave part of it out.
  static_assert(sizeof(typename T::SaveData) == T::kSaveDataSize, "SaveData size");
  // The struct is saved and restored with memcpy, which C++ permits only for trivially copyable
  // types.
  static_assert(std::is_trivially_copyable_v<typename T::SaveData>, "SaveData is bytes");
  // Code 7 writes two bytes per row, so 15 rows make 30 bytes and still fit the 32 bytes of
  // SFINFO_MAXSIZE.
  static_assert(std::size(T::kFileTypes) >= 1 && std::size(T::kFileTypes) <= 15, "file types");
  // Sizes with the terminating zero: "Dec 13 1994" is 11 + 1 and "08:41:03" is 8 + 1. Codes 8 and
  // 9 copy the arrays whole, so the host gets terminated strings.
  static_assert(sizeof(T::kBuildDate) == 12 && sizeof(T::kBuildTime) == 9, "build stamp");

 public:
  using DocT = DocOf<T>;
  using Inst = Instance<T>;

  // Gives 0 when there is no SectionData. The explicit branch is needed because sizeof an empty
  // struct is 1, not 0.
  static constexpr uint16_t SectionDataSize() {
    if constexpr (kHasSectionData<T>) {
      static_assert(std::is_trivially_copyable_v<typename T::SectionData>, "SectionData is bytes");
      return static_cast<uint16_t>(sizeof(typename T::SectionData));
    } else {
      return 0;
    }
  }

  // Maps handle 1 to index 0 and handle 256 to index 255. Gives null for 0, for a handle above 256
  // and for a slot that is free. The table keeps ownership, so the pointer is good only until
  // FreeProc.
  static Inst* Lookup(uint16_t handle) {
    if (handle == 0 || handle > kMaxInstances) return nullptr;
    return Table()[handle - 1u].get();
  }

  // ---- entry points ----

  static uint16_t AllocProc() {
    // Takes the lowest free slot, so a freed handle is given out again: after handle 2 is freed
    // while 1 is in use, the next call returns 2. A handle kept past FreeProc may therefore reach
    // another document.
    auto& table = Table();
    for (int i = 0; i < kMaxInstances; ++i) {
      if (table[static_cast<size_t>(i)]) continue;
      // The nothrow form turns a failed allocation into the answer 0 instead of an exception
      // crossing the C interface. The parentheses value-initialise, so the save bytes do not start
      // with leftovers of the heap.
      std::unique_ptr<Inst> inst(new (std::nothrow) Inst());
      if (!inst) return 0;
      const auto handle = static_cast<uint16_t>(i + 1);
      inst->doc.handle = handle;
      // Hands over addresses inside the heap block. The later std::move transfers only the owning
      // pointer, so these addresses stay valid.
      inst->doc.out = Output(inst->table.data(), T::kSlots, inst->user);
      ResetSlots(*inst);
      // Done last, so that Lookup can find the instance only once it is complete.
      table[static_cast<size_t>(i)] = std::move(inst);
      return handle;
    }
    // 256 instances are live. The caller sees the same 0 as for lack of memory.
    return 0;
  }

  // Destroys the instance but no stream. In Buffered mode LocalDown has to run first, because with
  // a freed handle it returns early and leaves the FilterStream alone.
  static void FreeProc(uint16_t handle) {
    if (Lookup(handle) != nullptr) Table()[handle - 1u].reset();
  }

  // Needs no instance, so the host can ask before SFALLOCPROC. Returns 1 when an answer was
  // written and 0 for a null result or an unknown code, and then writes nothing. The buffer must
  // be large enough for the code asked.
  static int16_t GetInfo(void* result, uint16_t code, uint16_t /*inst*/) {
    if (result == nullptr) return 0;
    // Copies bytes instead of storing through a uint16_t pointer, so result need not be aligned.
    auto word = [result](uint16_t v) { std::memcpy(result, &v, sizeof v); };
    switch (code) {
      case SFINFO_SAVEDATASIZE: word(T::kSaveDataSize); return 1;
      // Passes on the traits constant as it stands; it is not computed from the layout of
      // Instance.
      case SFINFO_ROUTINETABLEOFFSET: word(T::kPrivateDataSize); return 1;
      case SFINFO_VALUE3: word(T::kValue3); return 1;
      case SFINFO_VALUE4: word(400); return 1;
      case SFINFO_VALUE5: word(440); return 1;
      case SFINFO_FILETYPECOUNT: word(static_cast<uint16_t>(std::size(T::kFileTypes))); return 1;
      // Writes the ids back to back in the order of kFileTypes without a terminator, so the reader
      // needs the count from code 6. Three rows give 6 bytes.
      case SFINFO_FILETYPEIDS: {
        auto* out = static_cast<unsigned char*>(result);
        for (const FileType& row : T::kFileTypes) {
          std::memcpy(out, &row.id, sizeof row.id);
          out += sizeof row.id;
        }
        return 1;
      }
      case SFINFO_BUILDDATE: std::memcpy(result, T::kBuildDate, sizeof T::kBuildDate); return 1;
      case SFINFO_BUILDTIME: std::memcpy(result, T::kBuildTime, sizeof T::kBuildTime); return 1;
      case SFINFO_VALUE10: word(T::kValue10); return 1;
      case SFINFO_SECTIONDATASIZE: word(SectionDataSize()); return 1;
      // The 32-bit value 0x53463934 lies in little-endian memory as 34 39 46 53, which reads
      // "49FS".
      case SFINFO_SIGNATURE: {
        const uint32_t signature = SFINFO_SIGNATURE_VALUE;
        std::memcpy(result, &signature, sizeof signature);
        return 1;
      }
      default: return 0;
    }
  }

  // Fills the first count entries of the caller's table; count is in pointers, not bytes. A host
  // asking for 18 gets everything but doSpecial, and one asking for 25 gets 19 with the rest
  // untouched. The answer is 0 on each path, so it does not tell whether anything was copied.
  static int16_t GetRtns(void* routines, uint16_t count, const FilterRoutines& ours) {
    if (routines == nullptr) return 0;
    const size_t entries = count < SF_ROUTINES_COUNT ? count : SF_ROUTINES_COUNT;
    // Guards the prefix copy: the struct must be exactly 19 pointers without padding, so that
    // entry n lies at n times the pointer size.
    static_assert(sizeof(FilterRoutines) == SF_ROUTINES_COUNT * sizeof(void (*)(void)));
    std::memcpy(routines, &ours, entries * sizeof(void (*)(void)));
    return 0;
  }

  // To save a place, the host calls SFSTREAMTELL first, which by default puts the position into
  // save, and then this. An unknown handle leaves destination unchanged.
  static void GetData(void* destination, uint16_t handle) {
    Inst* inst = Lookup(handle);
    if (inst == nullptr || destination == nullptr) return;
    std::memcpy(destination, &inst->doc.save, T::kSaveDataSize);
  }

  // Replaces the saved bytes only. The stream moves when SFSTREAMSEEK reads them afterwards.
  static void SetData(const void* source, uint16_t handle) {
    Inst* inst = Lookup(handle);
    if (inst == nullptr || source == nullptr) return;
    std::memcpy(&inst->doc.save, source, T::kSaveDataSize);
  }

  // Like GetData for the section struct. Without SectionData the body does nothing, and SFGETRTNS
  // leaves the entry null.
  static void GetSectionData(void* destination, uint16_t handle) {
    if constexpr (kHasSectionData<T>) {
      Inst* inst = Lookup(handle);
      if (inst == nullptr || destination == nullptr) return;
      std::memcpy(destination, &inst->doc.section, SectionDataSize());
    } else {
      (void)destination;
      (void)handle;
    }
  }

  // The counterpart of GetSectionData; source must supply SectionDataSize() bytes.
  static void SetSectionData(const void* source, uint16_t handle) {
    if constexpr (kHasSectionData<T>) {
      Inst* inst = Lookup(handle);
      if (inst == nullptr || source == nullptr) return;
      std::memcpy(&inst->doc.section, source, SectionDataSize());
    } else {
      (void)source;
      (void)handle;
    }
  }

  // Turns the host's file into the stream value that the host passes to the later Stream calls. An
  // unknown handle gives a null stream, which Enter then refuses.
  static void LocalUp(HostFile* file, void** streamOut, uint16_t handle) {
    Inst* inst = Lookup(handle);
    if (inst == nullptr) {
      if (streamOut != nullptr) *streamOut = nullptr;
      return;
    }
    void* stream = nullptr;
    if constexpr (T::kStreamMode == StreamMode::Buffered) {
      // A null result is handed on as it is; StreamOpen later reports a null stream as
      // SF_OPEN_NOMEMORY.
      stream = FilterStreamCreate(file);
    } else {
      stream = file;
    }
    if (streamOut != nullptr) *streamOut = stream;
    // Drops the routines of a previous document on the same handle. The user values are kept.
    ResetSlots(*inst);
  }

  // Undoes LocalUp: the buffered mode destroys the wrapper and passes on what FilterStreamDestroy
  // returns, and the direct modes give the same pointer back.
  static void LocalDown(void* stream, void** hostFileOut, uint16_t handle) {
    // An unknown instance is ignored: its stream argument is not trusted
    // either, and nothing is freed.
    if (Lookup(handle) == nullptr) {
      if (hostFileOut != nullptr) *hostFileOut = nullptr;
      return;
    }
    void* file = nullptr;
    if constexpr (T::kStreamMode == StreamMode::Buffered) {
      file = FilterStreamDestroy(static_cast<FilterStream*>(stream));
    } else {
      file = stream;
    }
    if (hostFileOut != nullptr) *hostFileOut = file;
  }

  // Installs one host routine by id. Id 14 lands in slot 15, while 15 and 16 land in 13 and 14.
  // Ids outside 1 to kSlots are ignored.
  static void SetSortN(uint16_t id, SoRoutine routine, uint16_t handle) {
    Inst* inst = Lookup(handle);
    if (inst == nullptr || id < 1 || id > T::kSlots) return;
    const int slot = SoSlotOfId(id);
    // The id check does not by itself bound the slot, because ids and slots are not in the same
    // order. This keeps the store inside the table if the list changes.
    if (slot < 0 || slot >= T::kSlots) return;
    // A null routine uninstalls: the slot goes back to the null routine of that id, not to a null
    // pointer.
    inst->table[static_cast<size_t>(slot)] = routine != nullptr ? routine : NullRoutineForId(id);
  }

  // Writes into the array whose address doc.out was built with, so no new Output is needed.
  static void SetUser(uint32_t user1, uint32_t user2, uint16_t handle) {
    Inst* inst = Lookup(handle);
    if (inst == nullptr) return;
    inst->user[0] = user1;
    inst->user[1] = user2;
  }

  static int16_t StreamOpen(void* stream, uint16_t fileId, const char* path, OpenInfo* info,
                            uint16_t handle) {
    DocT* d = Enter(stream, handle);
    // A null stream gives -6 whether or not the handle is known. A good stream with an unknown
    // handle gives -1, the same number as SF_OPEN_BADID.
    if (d == nullptr) return stream == nullptr ? int16_t{SF_OPEN_NOMEMORY} : int16_t{-1};
    return T::Open(*d, fileId, path, info);
  }

  static int16_t StreamSection(void* stream, uint16_t handle) {
    DocT* d = Enter(stream, handle);
    if (d == nullptr) return -1;
    // Detects the optional handler at compile time. A Section with a wrong name or parameter list
    // raises no error here; the default below is silently used.
    if constexpr (requires { T::Section(*d); }) {
      return T::Section(*d);
    } else {
      d->out.SetSectionType(SO_SECTION_TEXT);
      return 0;
    }
  }

  static int16_t StreamRead(void* stream, uint16_t handle) {
    DocT* d = Enter(stream, handle);
    if (d == nullptr) return -1;
    return T::Read(*d);
  }

  // T::Tell wins if it exists, then kTell decides, and otherwise the position is stored in the
  // SaveData.
  static int16_t StreamTell(void* stream, uint16_t handle) {
    DocT* d = Enter(stream, handle);
    if (d == nullptr) return -1;
    if constexpr (requires { T::Tell(*d); }) {
      return T::Tell(*d);
    } else if constexpr (TellOf() == TellKind::KeepsNothing) {
      return 0;
    } else {
      static_assert(sizeof(typename T::SaveData) >= 4,
                    "the default tell keeps the position in the first 4 bytes of the SaveData");
      const uint32_t position = CurrentPosition(*d);
      // Overwrites the first 4 bytes of the SaveData, so a plug-in using this default must keep
      // other data out of them. Position 0x1234 is stored as 34 12 00 00.
      std::memcpy(&d->save, &position, sizeof position);
      return 0;
    }
  }

  // Chosen separately from the tell: a plug-in with its own Tell but neither Seek nor kSeek still
  // gets the default, which expects a position in the first 4 bytes of save.
  static int16_t StreamSeek(void* stream, uint16_t handle) {
    DocT* d = Enter(stream, handle);
    if (d == nullptr) return -1;
    if constexpr (requires { T::Seek(*d); }) {
      return T::Seek(*d);
    } else if constexpr (SeekOf() == TellKind::KeepsNothing) {
      return 0;
    } else {
      static_assert(sizeof(typename T::SaveData) >= 4,
                    "the default seek takes the position from the first 4 bytes of the SaveData");
      uint32_t position = 0;
      std::memcpy(&position, &d->save, sizeof position);
      if constexpr (T::kStreamMode == StreamMode::Buffered) {
        return FilterStreamSeek(d->fs(), static_cast<int32_t>(position), HOSTSEEK_SET);
      } else {
        return HostFileSeek(d->file(), static_cast<int32_t>(position), HOSTSEEK_SET);
      }
    }
  }

  // Gives the plug-in a chance to release what it holds in state. The stream itself stays open
  // until LocalDown.
  static void StreamClose(void* stream, uint16_t handle) {
    DocT* d = Enter(stream, handle);
    if (d == nullptr) return;
    if constexpr (requires { T::Close(*d); }) T::Close(*d);
  }

  static int16_t StreamReadRecord(void* stream, uint32_t record, uint16_t handle) {
    DocT* d = Enter(stream, handle);
    if (d == nullptr) return -1;
    if constexpr (requires { T::ReadRecord(*d, record); }) {
      return T::ReadRecord(*d, record);
    } else {
      return 0;
    }
  }

  // Without a handler, or with a bad handle or stream, nothing runs and *result keeps whatever the
  // caller put there.
  static void DoSpecial(void* stream, uint16_t w1, uint16_t requestBlock, SFPROGRESS_FN progress,
                        uint32_t progressValue, uint16_t* result, uint16_t w2, uint16_t w3,
                        uint16_t handle) {
    DocT* d = Enter(stream, handle);
    if (d == nullptr) return;
    if constexpr (requires {
                    T::DoSpecial(*d, w1, requestBlock, progress, progressValue, result, w2, w3);
                  }) {
      T::DoSpecial(*d, w1, requestBlock, progress, progressValue, result, w2, w3);
    }
  }

 private:
  using InstanceTable = std::array<std::unique_ptr<Inst>, kMaxInstances>;

  // A function-local static, so it is built on first use and there is one per traits type. It owns
  // the instances and has no lock, so the host must not let calls that allocate or free overlap
  // with others.
  static InstanceTable& Table() {
    static InstanceTable table;
    return table;
  }

  static constexpr TellKind TellOf() {
    if constexpr (requires { T::kTell; }) {
      return T::kTell;
    } else {
      return TellKind::Position;
    }
  }

  // Follows the tell unless kSeek is given, so setting kTell to KeepsNothing alone switches off
  // both defaults.
  static constexpr TellKind SeekOf() {
    if constexpr (requires { T::kSeek; }) {
      return T::kSeek;
    } else {
      return TellOf();
    }
  }

  // The common gate of the Stream calls and DoSpecial. It renews doc.stream on each call, so
  // plug-in code may use fs() or file() only while an entry point is running, not after LocalDown.
  static DocT* Enter(void* stream, uint16_t handle) {
    Inst* inst = Lookup(handle);
    if (inst == nullptr || stream == nullptr) return nullptr;
    inst->doc.stream = stream;
    return &inst->doc;
  }

  static uint32_t CurrentPosition(DocT& d) {
    if constexpr (T::kStreamMode == StreamMode::Buffered) {
      return FilterStreamTell(d.fs());
    } else {
      return HostFileTell(d.file());
    }
  }

  // Walks slots, not ids, so the slots of ids without a routine, such as slot 29 for id 30, are
  // filled as well.
  static void ResetSlots(Inst& inst) {
    for (int slot = 0; slot < T::kSlots; ++slot) {
      inst.table[static_cast<size_t>(slot)] = NullRoutineForId(IdOfSlot(slot));
    }
  }

  // The inverse of SoSlotOfId: slots 0 to 12 give ids 1 to 13, slots 13, 14 and 15 give 15, 16 and
  // 14, and from 16 on the id is the slot plus one. It is written by hand, so a changed slot in
  // SO_ROUTINE_LIST must be changed here too.
  static unsigned IdOfSlot(int slot) {
    if (slot <= 12) return static_cast<unsigned>(slot + 1);
    if (slot == 13) return 15;
    if (slot == 14) return 16;
    if (slot == 15) return 14;
    return static_cast<unsigned>(slot + 1);
  }
};

}  // namespace sf

// C linkage keeps the names unmangled for lookup by name, and the attribute exports them even when
// the build hides symbols by default.
#define SF_EXPORT extern "C" __attribute__((visibility("default")))

#define SF_STRINGIFY2(x) #x
// The extra step expands a macro argument before it is quoted: SF_STRINGIFY(SF_ROUTINES_COUNT)
// gives "19", while SF_STRINGIFY2 would give the macro's name.
#define SF_STRINGIFY(x) SF_STRINGIFY2(x)

#ifndef SF_FILTER_FAMILY
// Must be a string literal, because SF_DEFINE_FILTER joins it with the literals on both sides.
#define SF_FILTER_FAMILY "Filter"
#endif

namespace sf {

// The plug-in's FileTypeEntry rows as the host reads them from the library's
// "sffiletypes" section (class and type name of each FileId).
template <class T>
constexpr std::array<FileTypeEntry, std::size(T::kFileTypes)> FileTypeEntries() {
  // The braces zero the rows, so a name shorter than the field is already terminated and padded.
  std::array<FileTypeEntry, std::size(T::kFileTypes)> rows{};
  for (size_t i = 0; i < rows.size(); ++i) {
    const FileType& type = T::kFileTypes[i];
    rows[i].fileId = type.id;
    rows[i].fileClass = type.fileClass;
    // Copies at most 39 characters, which leaves the last of the 40 bytes zero; longer names are
    // cut. A null name gives an empty one. The plain loop lets the rows be built at compile time.
    for (size_t c = 0; type.name != nullptr && c + 1 < SF_TYPENAME_SIZE && type.name[c] != '\0'; ++c) {
      rows[i].name[c] = type.name[c];
    }
  }
  return rows;
}

}  // namespace sf

// Defines the exported entry points of a plug-in from its traits.
#define SF_DEFINE_FILTER(Traits)                                                                  \
  using SfFrame = ::sf::Frame<Traits>;                                                            \
  __attribute__((used, section("sfdescription"))) static const char sfModuleDescription[] =       \
      "Stream Filter DLL - " SF_FILTER_FAMILY " - Level:04";                                      \
  __attribute__((used, section("sffiletypes"))) static constexpr auto sfFileTypeEntries =         \
      ::sf::FileTypeEntries<Traits>();                                                            \
  SF_EXPORT int16_t SFSTREAMOPEN(void* s, uint16_t id, const char* path, OpenInfo* info,          \
                                 uint16_t inst) {                                                 \
    return SfFrame::StreamOpen(s, id, path, info, inst);                                          \
  }                                                                                               \
  SF_EXPORT int16_t SFSTREAMSECTION(void* s, uint16_t inst) {                                     \
    return SfFrame::StreamSection(s, inst);                                                       \
  }                                                                                               \
  SF_EXPORT int16_t SFSTREAMREAD(void* s, uint16_t inst) { return SfFrame::StreamRead(s, inst); } \
  SF_EXPORT int16_t SFSTREAMTELL(void* s, uint16_t inst) { return SfFrame::StreamTell(s, inst); } \
  SF_EXPORT int16_t SFSTREAMSEEK(void* s, uint16_t inst) { return SfFrame::StreamSeek(s, inst); } \
  SF_EXPORT int16_t SFGETINFO(void* r, uint16_t code, uint16_t inst) {                            \
    return SfFrame::GetInfo(r, code, inst);                                                       \
  }                                                                                               \
  SF_EXPORT void SFGETDATA(void* d, uint16_t inst) { SfFrame::GetData(d, inst); }                 \
  SF_EXPORT void SFSETDATA(const void* d, uint16_t inst) { SfFrame::SetData(d, inst); }           \
  SF_EXPORT void SFLOCALUP(HostFile* f, void** out, uint16_t inst) {                              \
    SfFrame::LocalUp(f, out, inst);                                                               \
  }                                                                                               \
  SF_EXPORT void SFLOCALDOWN(void* s, void** out, uint16_t inst) {                                \
    SfFrame::LocalDown(s, out, inst);                                                             \
  }                                                                                               \
  SF_EXPORT uint16_t SFALLOCPROC(void) { return SfFrame::AllocProc(); }                           \
  SF_EXPORT void SFFREEPROC(uint16_t inst) { SfFrame::FreeProc(inst); }                           \
  SF_EXPORT void SFSETUSER(uint32_t u1, uint32_t u2, uint16_t inst) {                             \
    SfFrame::SetUser(u1, u2, inst);                                                               \
  }                                                                                               \
  SF_EXPORT void SFSETSORTN(uint16_t id, SoRoutine r, uint16_t inst) {                            \
    SfFrame::SetSortN(id, r, inst);                                                               \
  }                                                                                               \
  SF_EXPORT void SFSTREAMCLOSE(void* s, uint16_t inst) { SfFrame::StreamClose(s, inst); }         \
  SF_EXPORT void SFGETSECTIONDATA(void* d, uint16_t inst) { SfFrame::GetSectionData(d, inst); }   \
  SF_EXPORT void SFSETSECTIONDATA(const void* d, uint16_t inst) {                                 \
    SfFrame::SetSectionData(d, inst);                                                             \
  }                                                                                               \
  SF_EXPORT int16_t SFSTREAMREADRECORD(void* s, uint32_t record, uint16_t inst) {                 \
    return SfFrame::StreamReadRecord(s, record, inst);                                            \
  }                                                                                               \
  SF_EXPORT void SFDOSPECIAL(void* s, uint16_t w1, uint16_t block, SFPROGRESS_FN progress,        \
                             uint32_t value, uint16_t* result, uint16_t w2, uint16_t w3,          \
                             uint16_t inst) {                                                     \
    SfFrame::DoSpecial(s, w1, block, progress, value, result, w2, w3, inst);                      \
  }                                                                                               \
  SF_EXPORT int16_t SFGETRTNS(void* routines, uint16_t count) {                                   \
    FilterRoutines ours{};                                                                        \
    ours.streamOpen = &SFSTREAMOPEN;                                                              \
    ours.streamSection = &SFSTREAMSECTION;                                                        \
    ours.streamRead = &SFSTREAMREAD;                                                              \
    ours.streamTell = &SFSTREAMTELL;                                                              \
    ours.streamSeek = &SFSTREAMSEEK;                                                              \
    ours.getInfo = &SFGETINFO;                                                                    \
    ours.getData = &SFGETDATA;                                                                    \
    ours.setData = &SFSETDATA;                                                                    \
    ours.localUp = &SFLOCALUP;                                                                    \
    ours.localDown = &SFLOCALDOWN;                                                                \
    ours.allocProc = &SFALLOCPROC;                                                                \
    ours.freeProc = &SFFREEPROC;                                                                  \
    ours.setUser = &SFSETUSER;                                                                    \
    ours.setSortN = &SFSETSORTN;                                                                  \
    ours.streamClose = &SFSTREAMCLOSE;                                                            \
    if constexpr (::sf::kHasSectionData<Traits>) {                                                \
      ours.getSectionData = &SFGETSECTIONDATA;                                                    \
      ours.setSectionData = &SFSETSECTIONDATA;                                                    \
    }                                                                                             \
    ours.streamReadRecord = &SFSTREAMREADRECORD;                                                  \
    ours.doSpecial = &SFDOSPECIAL;                                                                \
    return SfFrame::GetRtns(routines, count, ours);                                               \
  }                                                                                               \
  SF_EXPORT int16_t WEP(int16_t) { return 1; }
