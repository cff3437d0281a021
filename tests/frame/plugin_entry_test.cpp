// The entry points of a plug-in built from the frame, in every build option,
// driven through dlopen and dlsym only.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "session.hpp"
#include "sf/platform.h"

namespace sftest {
namespace {

// Fill byte for output buffers: where it is still found after a call, the plug-in is taken to have
// written nothing.
constexpr uint8_t kGuard = 0xCC;

// Low byte first, as the answers are laid out in the buffer: 400 is 0x0190 and becomes 0x90, 0x01.
std::vector<uint8_t> Word(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
// The + 1 takes the terminating zero along, so a text answer must include it.
std::vector<uint8_t> Text(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s) + 1); }

// The expected bytes come from a function of the Variant because an answer can depend on the
// build; of the rows below only the section data size does.
struct InfoCase {
  uint16_t code;
  std::vector<uint8_t> (*expected)(const Variant&);
};

const InfoCase kInfoCases[] = {
    {SFINFO_SAVEDATASIZE, [](const Variant&) { return Word(probe::kSaveDataSize); }},
    {SFINFO_ROUTINETABLEOFFSET, [](const Variant&) { return Word(probe::kPrivateDataSize); }},
    {SFINFO_VALUE3, [](const Variant&) { return Word(probe::kValue3); }},
    {SFINFO_VALUE4, [](const Variant&) { return Word(400); }},
    {SFINFO_VALUE5, [](const Variant&) { return Word(440); }},
    {SFINFO_FILETYPECOUNT, [](const Variant&) { return Word(3); }},
    {SFINFO_FILETYPEIDS,
     [](const Variant&) {
       std::vector<uint8_t> v;
       // The ids follow one another without a count or a gap, two bytes each; their number is the
       // answer to a separate code.
       for (uint16_t id : probe::kFileIds) {
         auto w = Word(id);
         v.insert(v.end(), w.begin(), w.end());
       }
       return v;
     }},
    {SFINFO_BUILDDATE, [](const Variant&) { return Text("Aug 24 1994"); }},
    {SFINFO_BUILDTIME, [](const Variant&) { return Text("08:41:03"); }},
    {SFINFO_VALUE10, [](const Variant&) { return Word(probe::kValue10); }},
    {SFINFO_SECTIONDATASIZE,
     [](const Variant& v) { return Word(v.section ? probe::kSectionDataSize : 0); }},
    {SFINFO_SIGNATURE,
     [](const Variant&) {
       // Four bytes, lowest first, spelled out so that the expected value does not depend on the
       // byte order of the test machine.
       const uint32_t s = SFINFO_SIGNATURE_VALUE;
       return std::vector<uint8_t>{static_cast<uint8_t>(s), static_cast<uint8_t>(s >> 8),
                                   static_cast<uint8_t>(s >> 16), static_cast<uint8_t>(s >> 24)};
     }},
};

using EntryTest = ProbeTest;

TEST_P(EntryTest, GetInfoWritesExactlyEachAnswer) {
  for (const InfoCase& c : kInfoCases) {
    std::array<uint8_t, 64> buffer;
    buffer.fill(kGuard);
    // inst is not used: any value, even without a document.
    EXPECT_EQ(p().getInfo(buffer.data(), c.code, 0x7777), 1) << "code " << c.code;
    const std::vector<uint8_t> want = c.expected(GetParam());
    ASSERT_LE(want.size(), size_t{SFINFO_MAXSIZE});
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<long>(want.size())), want)
        << "code " << c.code;
    // Bytes behind the answer must still hold the guard, so an answer that is one byte too long
    // fails here.
    for (size_t i = want.size(); i < buffer.size(); ++i) {
      EXPECT_EQ(buffer[i], kGuard) << "code " << c.code << " wrote byte " << i;
    }
  }
}

TEST_P(EntryTest, GetInfoUnknownCodesAnswerZeroAndWriteNothing) {
  for (uint16_t code : {uint16_t{0}, uint16_t{13}, uint16_t{14}, uint16_t{0x100}, uint16_t{0xFFFF}}) {
    std::array<uint8_t, 64> buffer;
    buffer.fill(kGuard);
    EXPECT_EQ(p().getInfo(buffer.data(), code, 0), 0) << "code " << code;
    for (uint8_t b : buffer) EXPECT_EQ(b, kGuard) << "code " << code;
  }
  // A null buffer is answered with 0 even for a code that is known.
  EXPECT_EQ(p().getInfo(nullptr, SFINFO_SAVEDATASIZE, 0), 0);
}

// The entry points in SFGETRTNS order, by name.
const char* const kRoutineNames[SF_ROUTINES_COUNT] = {
    "SFSTREAMOPEN", "SFSTREAMSECTION",  "SFSTREAMREAD",     "SFSTREAMTELL",       "SFSTREAMSEEK",
    "SFGETINFO",    "SFGETDATA",        "SFSETDATA",        "SFLOCALUP",          "SFLOCALDOWN",
    "SFALLOCPROC",  "SFFREEPROC",       "SFSETUSER",        "SFSETSORTN",         "SFSTREAMCLOSE",
    "SFGETSECTIONDATA", "SFSETSECTIONDATA", "SFSTREAMREADRECORD", "SFDOSPECIAL"};

TEST_P(EntryTest, GetRtnsWritesAtMostCountEntries) {
  void* const guard = reinterpret_cast<void*>(uintptr_t{0xC0FFEE});
  // The counts lie below, at and above the 19 routines. The table has 26 entries, so even a count
  // of 25 leaves a guard entry behind it.
  for (uint16_t count : {uint16_t{0}, uint16_t{5}, uint16_t{18}, uint16_t{19}, uint16_t{25}}) {
    std::array<void*, 26> table;
    table.fill(guard);
    EXPECT_EQ(p().getRtns(table.data(), count), 0);
    // Count 5 fills entries 0 to 4, and count 25 still fills only the 19 that exist.
    const size_t written = count < SF_ROUTINES_COUNT ? count : SF_ROUTINES_COUNT;
    for (size_t i = 0; i < table.size(); ++i) {
      if (i >= written) {
        EXPECT_EQ(table[i], guard) << "count " << count << " entry " << i + 1;
        continue;
      }
      // Indexes 15 and 16 are SFGETSECTIONDATA and SFSETSECTIONDATA; a build without section data
      // must write null there and not skip the entries, or the guard would remain.
      const bool sectionEntry = i == 15 || i == 16;
      void* want = sectionEntry && !GetParam().section ? nullptr : p().Symbol(kRoutineNames[i]);
      EXPECT_EQ(table[i], want) << "count " << count << " entry " << i + 1;
    }
  }
}

TEST_P(EntryTest, WepAnswersOne) { EXPECT_EQ(p().wep(0), 1); }

TEST_P(EntryTest, InstancesAreZeroFilledAndSeparate) {
  const uint16_t a = p().allocProc();
  const uint16_t b = p().allocProc();
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  ASSERT_NE(a, b);
  std::array<uint8_t, probe::kSaveDataSize> zero{};
  std::array<uint8_t, probe::kSaveDataSize> got;
  // The buffer is set to the guard before each read, so the zeros compared below must have come
  // from the plug-in.
  got.fill(kGuard);
  p().getData(got.data(), a);
  EXPECT_EQ(got, zero);
  std::array<uint8_t, probe::kSaveDataSize> mark;
  mark.fill(0x5A);
  p().setData(mark.data(), a);
  got.fill(kGuard);
  // Instance b is read after a was marked: data shared between the two would show 0x5A here.
  p().getData(got.data(), b);
  EXPECT_EQ(got, zero);
  p().getData(got.data(), a);
  EXPECT_EQ(got, mark);
  p().freeProc(a);
  p().freeProc(b);
}

TEST_P(EntryTest, AllocAnswersZeroWhenTheTableIsFullAndReusesFreedHandles) {
  std::vector<uint16_t> handles;
  for (;;) {
    const uint16_t h = p().allocProc();
    if (h == 0) break;
    handles.push_back(h);
    // There are only 65535 nonzero handles of 16 bits, so this bound is reached only if the
    // plug-in repeats handles without ever answering 0. It ends a loop that would otherwise run
    // forever.
    ASSERT_LT(handles.size(), 70000u);
  }
  EXPECT_GE(handles.size(), 16u);
  // With the table full, the one freed handle is the only place left, so the next allocation has
  // to return it. It is then in use again, and the last loop can free the whole list.
  const uint16_t freed = handles[handles.size() / 2];
  p().freeProc(freed);
  EXPECT_EQ(p().allocProc(), freed);
  for (uint16_t h : handles) p().freeProc(h);
}

TEST_P(EntryTest, UnknownHandlesAreIgnoredOrAnswerMinusOne) {
  MemFile file(Pattern(10));
  const uint16_t freed = p().allocProc();
  p().freeProc(freed);
  // Three ways for a handle to be unknown: the zero that a failed allocation returns, a number
  // that was not handed out, and a handle that was valid until it was freed.
  for (uint16_t h : {uint16_t{0}, uint16_t{9999}, freed}) {
    std::array<uint8_t, 64> buffer;
    buffer.fill(kGuard);
    p().getData(buffer.data(), h);
    p().getSectionData(buffer.data(), h);
    for (uint8_t b : buffer) EXPECT_EQ(b, kGuard);
    p().setData(buffer.data(), h);
    p().setSectionData(buffer.data(), h);
    // Starts out non-null, so the null checked below must have been written by localUp.
    void* stream = &buffer;
    p().localUp(file.file(), &stream, h);
    EXPECT_EQ(stream, nullptr);
    p().setSortN(SO_EMITCHAR, RecorderForId(SO_EMITCHAR), h);
    p().setUser(1, 2, h);
    EXPECT_EQ(p().streamOpen(file.file(), probe::kFileIds[0], "x", nullptr, h), -1);
    EXPECT_EQ(p().streamSection(file.file(), h), -1);
    EXPECT_EQ(p().streamRead(file.file(), h), -1);
    EXPECT_EQ(p().streamTell(file.file(), h), -1);
    EXPECT_EQ(p().streamSeek(file.file(), h), -1);
    EXPECT_EQ(p().streamReadRecord(file.file(), 5, h), -1);
    p().streamClose(file.file(), h);
    // A marker value: doSpecial must leave the result alone when it does not know the handle.
    uint16_t result = 0xABCD;
    p().doSpecial(file.file(), 0, 0, nullptr, 0, &result, 0, 0, h);
    EXPECT_EQ(result, 0xABCD);
    // Freeing an unknown handle, here also a second free of the same one, must be harmless.
    p().freeProc(h);
  }
  // None of the calls above may have reached the host file or an output routine.
  EXPECT_TRUE(file.calls.empty());
  EXPECT_TRUE(Recorder::Get().calls.empty());
}

TEST_P(EntryTest, LocalDownWithAnUnknownHandleFreesNothing) {
  MemFile file(Pattern(10));
  const uint16_t inst = p().allocProc();
  void* stream = nullptr;
  p().localUp(file.file(), &stream, inst);
  // Counted after localUp, so a block taken for the stream is included and a wrong release would
  // lower the number.
  const uint32_t blocks = PlatformLiveBlocks();
  void* back = &file;
  p().localDown(stream, &back, 9999);
  EXPECT_EQ(back, nullptr);
  EXPECT_EQ(PlatformLiveBlocks(), blocks);
  // The same stream is handed back with its real handle. Getting the host file out of it shows
  // that the refused call left the stream usable.
  p().localDown(stream, &back, inst);
  EXPECT_EQ(back, file.file());
  p().freeProc(inst);
}

TEST_P(EntryTest, SaveDataCopiesExactlyItsBytes) {
  Session s(p(), Pattern(10));
  // Eight bytes more than the plug-in may copy, on the way in and on the way out; the surplus in
  // out must keep the guard.
  std::array<uint8_t, probe::kSaveDataSize + 8> in;
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(0x80 + i);
  p().setData(in.data(), s.inst());
  std::array<uint8_t, probe::kSaveDataSize + 8> out;
  out.fill(kGuard);
  p().getData(out.data(), s.inst());
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i], i < probe::kSaveDataSize ? in[i] : kGuard) << "byte " << i;
  }
}

TEST_P(EntryTest, SectionDataCopiesExactlyItsBytesOrNothing) {
  Session s(p(), Pattern(10));
  std::array<uint8_t, probe::kSectionDataSize + 8> in;
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(0x40 + i);
  p().setSectionData(in.data(), s.inst());
  std::array<uint8_t, probe::kSectionDataSize + 8> out;
  out.fill(kGuard);
  p().getSectionData(out.data(), s.inst());
  // Without section data the size is 0, so the loop expects every byte of out to be untouched.
  const size_t size = GetParam().section ? probe::kSectionDataSize : 0;
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i], i < size ? in[i] : kGuard) << "byte " << i;
  }
  // The section data is apart from the SaveData.
  std::array<uint8_t, probe::kSaveDataSize> save;
  p().getData(save.data(), s.inst());
  // The section data began with 0x40, so if both shared their start this byte would not be 0.
  EXPECT_EQ(save[0], 0);
}

TEST_P(EntryTest, EveryOutputCallReachesItsRoutineWithItsArgumentsAndTheUserValues) {
  Session s(p(), Pattern(10));
  // Calls made while the session was set up are dropped, so that calls[i] lines up with ids[i].
  Recorder::Get().calls.clear();
  s.Run(probe::kCmdOutputAll);
  const auto& calls = Recorder::Get().calls;
  const std::vector<int> ids = CallableIdList();
  ASSERT_EQ(calls.size(), ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    const int id = ids[i];
    const OutputCall& c = calls[i];
    EXPECT_EQ(c.id, id);
    EXPECT_EQ(c.user1, kUser1) << "id " << id;
    EXPECT_EQ(c.user2, kUser2) << "id " << id;
    std::vector<int64_t> want;
    const std::vector<bool> pointers = PointerArgsOf(id);
    for (size_t k = 0; k < pointers.size(); ++k) {
      // Pointers are compared as 1, other arguments by a value made from id and position: the
      // second argument (k = 1) of id 3 is 3 * 16 + 1 + 1 = 50. Swapped arguments or a call sent
      // to the wrong routine therefore show up.
      want.push_back(pointers[k] ? 1 : id * 16 + static_cast<int>(k) + 1);
    }
    // The next three ids do not fit the general rule, so their expected lists are written out.
    if (id == SO_GETCOLUMNRANGE) want = {1, 1, 1, 0};  // one, range, and the range as passed
    if (id == SO_BEGINDOCPROPERTY) want = {1, 0, 62 * 16 + 3, 1};
    if (id == SO_ENDDOCPROPERTY) want = {1, 0, -1};
    EXPECT_EQ(c.args, want) << "id " << id;
  }
}

// The slot each id lives in (the three cell routines are checked by
// hand below).
int SlotOf(int id) { return SoSlotOfId(static_cast<unsigned>(id)); }

// A routine of its own for id 64, which is not in the callable list. Only its address matters;
// these tests look for it in the slots.
void Marker64() {}

TEST_P(EntryTest, SetSortNStoresEachRoutineInTheSlotOfItsId) {
  Session s(p(), Pattern(10));
  p().setSortN(64, &Marker64, s.inst());
  for (int id : CallableIdList()) {
    // The probe reports the address stored in a slot as a number, so it can be compared with the
    // recorder that was installed for the id.
    const probe::ProbeSave r = s.Run(probe::kCmdSlot, static_cast<uint16_t>(SlotOf(id)));
    EXPECT_EQ(r.result, static_cast<int64_t>(reinterpret_cast<uintptr_t>(RecorderForId(id))))
        << "id " << id;
  }
  // The three cell routines, as the issue of this build spells them out.
  EXPECT_EQ(s.Run(probe::kCmdSlot, 15).result,
            static_cast<int64_t>(reinterpret_cast<uintptr_t>(RecorderForId(14))));
  // Ids 14, 15 and 16 belong in slots 15, 13 and 14, where a plain id - 1 would give 13, 14 and
  // 15.
  EXPECT_EQ(s.Run(probe::kCmdSlot, 13).result,
            static_cast<int64_t>(reinterpret_cast<uintptr_t>(RecorderForId(15))));
  EXPECT_EQ(s.Run(probe::kCmdSlot, 14).result,
            static_cast<int64_t>(reinterpret_cast<uintptr_t>(RecorderForId(16))));

  const probe::ProbeSave last = s.Run(probe::kCmdSlot, 63);
  // result2 carries the number of slots in this build, 63 or 64, which decides whether slot 63 can
  // be asked for.
  EXPECT_EQ(last.result2, GetParam().slots);
  if (GetParam().slots == 64) {
    EXPECT_EQ(last.result, static_cast<int64_t>(reinterpret_cast<uintptr_t>(&Marker64)));
  } else {
    EXPECT_EQ(last.result, -1);  // no slot 63 at all
  }
}

TEST_P(EntryTest, Id64IsIgnoredWithoutItsSlotAndOutOfRangeIdsAlways) {
  Session s(p(), Pattern(10));
  p().setSortN(0, &Marker64, s.inst());
  p().setSortN(65, &Marker64, s.inst());
  p().setSortN(0xFFFF, &Marker64, s.inst());
  // Only for builds with 63 slots; with 64 slots the id is valid and the marker would rightly be
  // found in the loop below.
  if (GetParam().slots == 63) p().setSortN(64, &Marker64, s.inst());
  // Each slot is searched, so an id that was wrapped or clamped into the table instead of being
  // ignored is caught wherever it landed.
  for (int slot = 0; slot < GetParam().slots; ++slot) {
    EXPECT_NE(s.Run(probe::kCmdSlot, static_cast<uint16_t>(slot)).result,
              static_cast<int64_t>(reinterpret_cast<uintptr_t>(&Marker64)))
        << "slot " << slot;
  }
  // Nothing behind the table was overwritten: every call still carries the
  // user values.
  Recorder::Get().calls.clear();
  s.Run(probe::kCmdOutputAll);
  ASSERT_EQ(Recorder::Get().calls.size(), CallableIdList().size());
  for (const auto& c : Recorder::Get().calls) {
    EXPECT_EQ(c.user1, kUser1);
    EXPECT_EQ(c.user2, kUser2);
  }
}

TEST_P(EntryTest, SetUserValuesReachEveryLaterCall) {
  Session s(p(), Pattern(10));
  // The second value has all 32 bits set, so one cut to 16 bits on the way would not compare
  // equal.
  p().setUser(7, 0xFFFFFFFFu, s.inst());
  Recorder::Get().calls.clear();
  s.Run(probe::kCmdOutputAll);
  for (const auto& c : Recorder::Get().calls) {
    EXPECT_EQ(c.user1, 7u);
    EXPECT_EQ(c.user2, 0xFFFFFFFFu);
  }
}

TEST_P(EntryTest, NullRoutinesDoNothingAndAnswerZeroExceptLoadIndexBlock) {
  Session s(p(), Pattern(10), /*install=*/false);
  // An installed routine taken out again with a null pointer.
  p().setSortN(SO_EMITCHAR, RecorderForId(SO_EMITCHAR), s.inst());
  // Passing null must bring back the null routine of the slot; a stored null pointer would be
  // called by the next output call.
  p().setSortN(SO_EMITCHAR, nullptr, s.inst());
  Recorder::Get().calls.clear();
  s.Run(probe::kCmdOutputAll);
  EXPECT_TRUE(Recorder::Get().calls.empty());
  EXPECT_NE(s.Run(probe::kCmdSlot, 0).result, 0);  // the null routine, not a null pointer

  EXPECT_EQ(s.Run(probe::kCmdBreakAnswer, SO_BREAK_PARAGRAPH).result, 0);
  // Asks for up to five breaks; result is the number sent. The null routine answers 0, so all five
  // go out.
  EXPECT_EQ(s.Run(probe::kCmdBreak, SO_BREAK_PARAGRAPH, 5).result, 5);  // 0: go on
  const probe::ProbeSave range = s.Run(probe::kCmdColumnRange);
  EXPECT_EQ(range.result, 1);  // the empty range
  EXPECT_EQ(range.result2, 0);
  const probe::ProbeSave index = s.Run(probe::kCmdIndexBlock, 3);
  EXPECT_EQ(index.result, -1);  // no such block
  EXPECT_EQ(index.result2, 0);
}

TEST_P(EntryTest, ColumnRangeIsEmptyUnlessTheHostFillsIt) {
  Session s(p(), Pattern(10));
  Recorder::Get().calls.clear();
  probe::ProbeSave r = s.Run(probe::kCmdColumnRange);
  // The range starts as 1 to 0, a first column above the last, and stays so when the host writes
  // nothing. The last two recorded arguments show that the host was given these values.
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.result2, 0);
  ASSERT_EQ(Recorder::Get().Of(SO_GETCOLUMNRANGE).size(), 1u);
  EXPECT_EQ(Recorder::Get().Of(SO_GETCOLUMNRANGE)[0].args, (std::vector<int64_t>{1, 1, 1, 0}));
  // From here the recorder writes 3 and 700 into the range it is handed, and the same command must
  // return them.
  Recorder::Get().writeRange = true;
  Recorder::Get().range[0] = 3;
  Recorder::Get().range[1] = 700;
  r = s.Run(probe::kCmdColumnRange);
  EXPECT_EQ(r.result, 3);
  EXPECT_EQ(r.result2, 700);
}

// One answer of the host to a break code, and how many of five requested breaks are sent before
// the plug-in stops.
struct BreakCase {
  uint16_t code;
  int16_t answer;
  int64_t breaksSent;  // of at most 5
};

// Any nonzero answer stops after the first break, negative ones included. SO_BREAK_EOF stops there
// even when the host answers 0.
const BreakCase kBreakCases[] = {
    {SO_BREAK_PARAGRAPH, 0, 5}, {SO_BREAK_PARAGRAPH, 1, 1}, {SO_BREAK_PARAGRAPH, 7, 1},
    {SO_BREAK_PARAGRAPH, -1, 1}, {SO_BREAK_SECTION, 0, 5}, {SO_BREAK_SECTION, 1, 1},
    {SO_BREAK_EOF, 0, 1},       {SO_BREAK_EOF, 1, 1},       {SO_BREAK_EOF, 3, 1},
};

TEST_P(EntryTest, BreakStopsWhenTheHostSaysSoAndAlwaysAtTheEnd) {
  Session s(p(), Pattern(10));
  for (const BreakCase& c : kBreakCases) {
    Recorder::Get().answers[SO_BREAK] = c.answer;
    Recorder::Get().calls.clear();
    EXPECT_EQ(s.Run(probe::kCmdBreak, c.code, 5).result, c.breaksSent)
        << "code " << c.code << " answer " << c.answer;
    EXPECT_EQ(Recorder::Get().Of(SO_BREAK).size(), static_cast<size_t>(c.breaksSent));
  }
  // The raw answer, made "stop" at the end of the document.
  Recorder::Get().answers[SO_BREAK] = 0;
  // The host's 0 is turned into SO_STOP at the end of the document, while for a paragraph break 0
  // and 5 are passed on as they are.
  EXPECT_EQ(s.Run(probe::kCmdBreakAnswer, SO_BREAK_EOF).result, SO_STOP);
  EXPECT_EQ(s.Run(probe::kCmdBreakAnswer, SO_BREAK_PARAGRAPH).result, 0);
  Recorder::Get().answers[SO_BREAK] = 5;
  EXPECT_EQ(s.Run(probe::kCmdBreakAnswer, SO_BREAK_PARAGRAPH).result, 5);
  // The detail reaches the host.
  Recorder::Get().calls.clear();
  // One break with a detail of 123456, a value too large for 16 bits, so a shortened argument
  // would be noticed.
  s.Run(probe::kCmdBreak, SO_BREAK_RECORD, 1, 123456);
  ASSERT_EQ(Recorder::Get().Of(SO_BREAK).size(), 1u);
  EXPECT_EQ(Recorder::Get().Of(SO_BREAK)[0].args, (std::vector<int64_t>{SO_BREAK_RECORD, 123456}));
}

TEST_P(EntryTest, LocalUpResetsEverySlot) {
  MemFile file(Pattern(10));
  const uint16_t inst = p().allocProc();
  void* stream = nullptr;
  p().localUp(file.file(), &stream, inst);
  // Recorders are installed only during the first localUp. After the second one nothing is
  // installed again, so a recorder left in a slot would show up in the calls below.
  for (int id : CallableIdList()) p().setSortN(static_cast<uint16_t>(id), RecorderForId(id), inst);
  void* back = nullptr;
  p().localDown(stream, &back, inst);
  p().localUp(file.file(), &stream, inst);
  ASSERT_EQ(p().streamOpen(stream, probe::kFileIds[0], "x", nullptr, inst), 0);
  probe::ProbeSave s{};
  // The command travels in the SaveData: setData stores it and the following streamRead carries it
  // out.
  s.command = probe::kCmdOutputAll;
  p().setData(&s, inst);
  Recorder::Get().calls.clear();
  EXPECT_EQ(p().streamRead(stream, inst), 0);
  EXPECT_TRUE(Recorder::Get().calls.empty());
  p().streamClose(stream, inst);
  p().localDown(stream, &back, inst);
  p().freeProc(inst);
}

TEST_P(EntryTest, LocalUpAndDownHandTheStreamAndTheHostFileOver) {
  MemFile file(Pattern(10));
  // Counted before allocProc, so the comparisons below also require that an instance takes no
  // global block.
  const uint32_t blocks = PlatformLiveBlocks();
  const uint16_t inst = p().allocProc();
  void* stream = nullptr;
  p().localUp(file.file(), &stream, inst);
  ASSERT_NE(stream, nullptr);
  if (GetParam().mode == 0) {
    EXPECT_NE(stream, file.file());  // a FilterStream over it
    // Buffered mode takes exactly one block, for its stream; localDown must give it back, as the
    // later count checks.
    EXPECT_EQ(PlatformLiveBlocks(), blocks + 1);
    // in a global block of the one handle space the host shares
    const auto handle = static_cast<HGLOBAL16>(GlobalHandle(stream));
    EXPECT_NE(handle, 0);
    EXPECT_GE(GlobalSize(handle), 2048u);
  } else {
    EXPECT_EQ(stream, file.file());
    EXPECT_EQ(PlatformLiveBlocks(), blocks);
  }
  void* back = nullptr;
  p().localDown(stream, &back, inst);
  EXPECT_EQ(back, file.file());
  EXPECT_EQ(PlatformLiveBlocks(), blocks);
  EXPECT_FALSE(file.closed);  // the host closes it
  // Handing the file over and back must not read, seek or ask for the position; the host file is
  // still where the host left it.
  EXPECT_TRUE(file.calls.empty());

  // back is set to something non-null first, so the null for a null stream must have been written.
  back = &file;
  p().localDown(nullptr, &back, inst);
  EXPECT_EQ(back, nullptr);
  p().freeProc(inst);
}

TEST_P(EntryTest, LocalUpWithoutMemoryGivesANullStreamInBufferedMode) {
  MemFile file(Pattern(10));
  const uint16_t inst = p().allocProc();
  void* stream = &file;
  // The failure is armed right before localUp and switched off right after it, so no other
  // allocation is hit.
  PlatformFailNthAlloc(1);
  p().localUp(file.file(), &stream, inst);
  PlatformFailNthAlloc(0);
  if (GetParam().mode == 0) {
    EXPECT_EQ(stream, nullptr);
    // The host may pass the null stream on: open reports the lack of memory and read answers -1.
    EXPECT_EQ(p().streamOpen(stream, probe::kFileIds[0], "x", nullptr, inst), SF_OPEN_NOMEMORY);
    EXPECT_EQ(p().streamRead(stream, inst), -1);
  } else {
    EXPECT_EQ(stream, file.file());  // direct mode cannot fail
  }
  void* back = nullptr;
  p().localDown(stream, &back, inst);
  p().freeProc(inst);
}

TEST_P(EntryTest, OpenFillsOpenInfoAndRefusesWhatThePlugInRefuses) {
  {
    Session s(p(), Pattern(10));
    EXPECT_EQ(s.openResult(), 0);
    EXPECT_EQ(s.info().fileClass, FILECLASS_SPREADSHEET);
    EXPECT_EQ(s.info().charSet, CHARSET_ANSI);
    EXPECT_STREQ(s.info().typeName, "Probe");
  }
  {
    // The same document with the file id the probe turns down; its refusal must come back as the
    // result of the open.
    Session s(p(), Pattern(10), true, "doc", probe::kRefusedFileId);
    EXPECT_EQ(s.openResult(), SF_OPEN_BADID);
  }
}

// Stands apart from the EntryTest builds because it concerns the direct build alone. There localUp
// takes no block, so a lack of memory first shows when the document is opened.
TEST(DirectBuildTest, WithoutMemoryForItsOwnStreamItRefusesTheDocument) {
  Plugin direct(ProbePath("probe_direct"));
  ASSERT_TRUE(direct.ok()) << direct.error();
  // Armed before the Session is built, since its constructor already opens the document.
  PlatformFailNthAlloc(1);
  Session s(direct, Pattern(10));
  PlatformFailNthAlloc(0);
  EXPECT_EQ(s.openResult(), SF_OPEN_NOMEMORY);
}

TEST_P(EntryTest, DefaultSectionAnnouncesOneTextSection) {
  Session s(p(), Pattern(10));
  Recorder::Get().calls.clear();
  EXPECT_EQ(p().streamSection(s.stream(), s.inst()), 0);
  ASSERT_EQ(Recorder::Get().calls.size(), 1u);
  EXPECT_EQ(Recorder::Get().calls[0].id, SO_SETSECTIONTYPE);
  EXPECT_EQ(Recorder::Get().calls[0].args, (std::vector<int64_t>{SO_SECTION_TEXT}));
}

TEST_P(EntryTest, DefaultCloseReadRecordAndDoSpecialDoNothing) {
  Session s(p(), Pattern(10));
  Recorder::Get().calls.clear();
  // Calls that belong to opening the document are removed, so the check for an empty list covers
  // only the two entry points tested here.
  s.file().ClearCalls();
  const probe::ProbeSave before = s.Save();
  EXPECT_EQ(p().streamReadRecord(s.stream(), 42, s.inst()), 0);
  uint16_t result = 0xABCD;
  p().doSpecial(s.stream(), 1, 2, [](uint32_t, uint32_t) -> int16_t { return 1; }, 3, &result, 4,
                5, s.inst());
  EXPECT_EQ(result, 0xABCD);
  EXPECT_TRUE(Recorder::Get().calls.empty());
  EXPECT_TRUE(s.file().calls.empty());
  const probe::ProbeSave after = s.Save();
  // The whole SaveData is compared, so a default that changed any byte of it would fail.
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST_P(EntryTest, DefaultTellKeepsThePositionInTheFirstFourBytes) {
  Session s(p(), Pattern(5000));
  s.Read(10);
  probe::ProbeSave marked = s.Save();
  // A marker in the position and a fill in the tail: the first shows whether tell wrote at all,
  // the second whether it wrote too much.
  marked.position = 0xDEADBEEF;
  std::memset(marked.tail, 0x77, sizeof marked.tail);
  s.SetSave(marked);
  EXPECT_EQ(p().streamTell(s.stream(), s.inst()), 0);
  const probe::ProbeSave after = s.Save();
  if (GetParam().tellKeepsNothing) {
    EXPECT_EQ(after.position, 0xDEADBEEF);
  } else if (GetParam().mode == 1) {
    // Direct mode: the position of the host file itself.
    EXPECT_EQ(after.position, s.file().pos);
  } else {
    // The position is that of the plug-in's reading, 10 bytes, however far the buffer has read
    // ahead in the host file.
    EXPECT_EQ(after.position, 10u);
  }
  // Nothing else of the SaveData changes.
  EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&after) + 4,
                        reinterpret_cast<const uint8_t*>(&marked) + 4, sizeof after - 4),
            0);
}

TEST_P(EntryTest, DefaultSeekReturnsToThePositionInTheFirstFourBytes) {
  Session s(p(), Pattern(5000));
  s.Read(20);
  probe::ProbeSave save = s.Save();
  // The first four bytes of the SaveData are where the default seek takes its target from.
  save.position = 3000;
  s.SetSave(save);
  EXPECT_EQ(p().streamSeek(s.stream(), s.inst()), 0);
  if (GetParam().seekKeepsNothing) {
    // Bytes 0 to 19 have been read, so getting 20 next shows that this build's seek did not move.
    EXPECT_EQ(s.Read(1), std::vector<int>{20});
  } else if (GetParam().mode == 1) {
    EXPECT_EQ(s.file().pos, 3000u);  // the host file; the plug-in's own stream is its business
  } else {
    // 3000 mod 251 is 239, where a stream that had not moved would give 20.
    EXPECT_EQ(s.Read(1), std::vector<int>{PatternByte(3000)});
  }
  // A host seek that fails makes the default seek answer -1.
  if (!GetParam().seekKeepsNothing) {
    save = s.Save();
    save.position = 100;  // outside what the stream holds
    s.SetSave(save);
    // The seek has to go to the host file for position 100, so the refusal there must come through
    // as -1.
    s.file().failSeeks = true;
    EXPECT_EQ(p().streamSeek(s.stream(), s.inst()), -1);
    s.file().failSeeks = false;
  }
}

TEST_P(EntryTest, TellThenSeekResumesReadingAtTheSamePlace) {
  // Leaves out builds whose tell stores no position, and direct mode, where the stored position is
  // the host file's and not that of the plug-in's own stream.
  if (GetParam().tellKeepsNothing || GetParam().mode == 1) GTEST_SKIP() << "position not kept";
  Session s(p(), Pattern(6000));
  s.Read(2500);
  EXPECT_EQ(p().streamTell(s.stream(), s.inst()), 0);
  std::array<uint8_t, probe::kSaveDataSize> saved;
  p().getData(saved.data(), s.inst());
  const std::vector<int> next = s.Read(100);
  // Moves on to 5600 of 6000 bytes, more than 2048 past the marked place, so that the seek back
  // cannot rely on data just read.
  s.Read(3000);
  // Puts back the SaveData from the time of the tell, and with it the position 2500 that
  // streamSeek reads.
  p().setData(saved.data(), s.inst());
  EXPECT_EQ(p().streamSeek(s.stream(), s.inst()), 0);
  // The 100 bytes read right after the tell must come again, which shows that tell did not disturb
  // the reading either.
  EXPECT_EQ(s.Read(100), next);
}

TEST_P(EntryTest, SeveralDocumentsAtOnceKeepTheirOwnState) {
  std::vector<uint8_t> other(300, 0x42);
  Session a(p(), Pattern(300));
  Session b(p(), other);
  EXPECT_EQ(a.Read(3), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(b.Read(2), (std::vector<int>{0x42, 0x42}));
  // Reads of both documents are interleaved: after b was read, a must go on with its fourth byte.
  EXPECT_EQ(a.Read(1), std::vector<int>{3});
  // New user values for b must not appear in the calls that a makes.
  p().setUser(9, 9, b.inst());
  Recorder::Get().calls.clear();
  a.Run(probe::kCmdOutputAll);
  EXPECT_EQ(Recorder::Get().calls[0].user1, kUser1);
}

TEST_P(EntryTest, TheModuleDescriptionIsInTheLibrary) {
  // Looks into the library file itself and not through dlsym, since the description is only
  // expected as bytes in it.
  std::ifstream in(ProbePath(GetParam().name), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The added zero makes the terminator part of the search, so a longer text that merely begins
  // this way is not accepted.
  EXPECT_NE(bytes.find(std::string("Stream Filter DLL - Probe - Level:04") + '\0'), std::string::npos);
}

// Runs each EntryTest once for every entry of kVariants; GetParam() in the tests tells which build
// is loaded.
INSTANTIATE_TEST_SUITE_P(Builds, EntryTest, testing::ValuesIn(kVariants), VariantName);

}  // namespace
}  // namespace sftest
