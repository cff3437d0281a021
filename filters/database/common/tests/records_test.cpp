// The shared database helpers: long texts in chunks, the record loop's
// stopping and ending rules, and the companion block reads.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "memfile.hpp"
#include "sf/database/records.hpp"

namespace {

// What a field text or break call carried.
struct Seen {
  int id;
  std::string text;
  // The byte count of a text call, or the code of a break.
  int64_t a;
  // The more flag of a text call, or the info of a break, which for a record break is the record's
  // key.
  int64_t b;
  bool null;
};
// Global because the routines below are plain functions with no object to record into; each Table
// empties it.
std::vector<Seen> gSeen;
std::vector<int16_t> gAnswers;  // answers to the record breaks, in turn

int16_t FieldText(const void* p, uint16_t n, uint16_t more, uint32_t, uint32_t) {
  // The null flag keeps a null pointer apart from an empty text, as both are stored as "".
  gSeen.push_back({SO_EMITFIELDTEXT, p ? std::string(static_cast<const char*>(p), n) : "", n, more, !p});
  return 0;
}
int16_t FieldTextMore(const void* p, uint16_t n, uint16_t more, uint32_t, uint32_t) {
  gSeen.push_back({SO_EMITFIELDTEXTMORE, p ? std::string(static_cast<const char*>(p), n) : "", n, more, !p});
  return 0;
}
int16_t Break(uint16_t code, uint32_t info, uint32_t, uint32_t) {
  gSeen.push_back({SO_BREAK, "", code, info, false});
  // Record breaks take the queued answers and get 0 once these run out, so the loop goes on; other
  // breaks get 1.
  if (code != SO_BREAK_RECORD || gAnswers.empty()) return code == SO_BREAK_RECORD ? 0 : 1;
  const int16_t a = gAnswers.front();
  gAnswers.erase(gAnswers.begin());
  return a;
}

struct Table {
  Table() {
    // Null routines fill the slots first, so that an output call the tests do not record still
    // finds a routine; the three recording ones then replace theirs.
    for (int id = 1; id <= 64; ++id) {
      const int slot = sf::Output::SlotOf(id);
      if (slot >= 0) slots[static_cast<size_t>(slot)] = sf::NullRoutineForId(static_cast<unsigned>(id));
    }
    slots[static_cast<size_t>(sf::Output::SlotOf(SO_EMITFIELDTEXT))] = sf::ToGeneric<SO_EMITFIELDTEXT>(&FieldText);
    slots[static_cast<size_t>(sf::Output::SlotOf(SO_EMITFIELDTEXTMORE))] =
        sf::ToGeneric<SO_EMITFIELDTEXTMORE>(&FieldTextMore);
    slots[static_cast<size_t>(sf::Output::SlotOf(SO_BREAK))] = sf::ToGeneric<SO_BREAK>(&Break);
    out = sf::Output(slots.data(), static_cast<int>(slots.size()), user);
    // A test must set gAnswers after building its Table, or the answers are lost here.
    gSeen.clear();
    gAnswers.clear();
  }
  std::array<SoRoutine, 64> slots{};
  uint32_t user[2] = {1, 2};
  sf::Output out;
};

TEST(LongText, ChunksOfAtMost128) {
  struct Case {
    size_t length;
    std::vector<std::pair<int, size_t>> chunks;  // routine, count; more is 1 but on the last
  };
  // The lengths sit around the chunk limit: 128 fits one call with more 0 and no empty call after
  // it, 129 leaves 1 byte over, and 300 splits into 128 + 128 + 44.
  const Case cases[] = {
      {1, {{SO_EMITFIELDTEXT, 1}}},
      {128, {{SO_EMITFIELDTEXT, 128}}},
      {129, {{SO_EMITFIELDTEXT, 128}, {SO_EMITFIELDTEXTMORE, 1}}},
      {300, {{SO_EMITFIELDTEXT, 128}, {SO_EMITFIELDTEXTMORE, 128}, {SO_EMITFIELDTEXTMORE, 44}}},
  };
  for (const Case& c : cases) {
    Table t;
    std::string text;
    // The pattern repeats every 26 characters, which does not divide 128, so a chunk taken from
    // the wrong multiple of 128 would show in the joined text.
    for (size_t i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);
    sf::db::EmitLongText(t.out, text.data(), text.size());
    ASSERT_EQ(gSeen.size(), c.chunks.size()) << c.length;
    std::string joined;
    for (size_t i = 0; i < gSeen.size(); ++i) {
      EXPECT_EQ(gSeen[i].id, c.chunks[i].first) << c.length << " chunk " << i;
      EXPECT_EQ(gSeen[i].a, static_cast<int64_t>(c.chunks[i].second)) << c.length << " chunk " << i;
      EXPECT_EQ(gSeen[i].b, i + 1 < gSeen.size() ? 1 : 0) << c.length << " chunk " << i;
      joined += gSeen[i].text;
    }
    EXPECT_EQ(joined, text);
  }
}

TEST(LongText, EmptyIsOneCallWithNothing) {
  // A null pointer and a valid pointer with count 0 must both reach the host as a null text with
  // more 0.
  for (const char* chars : {static_cast<const char*>(nullptr), ""}) {
    Table t;
    sf::db::EmitLongText(t.out, chars, 0);
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].id, SO_EMITFIELDTEXT);
    EXPECT_TRUE(gSeen[0].null);
    EXPECT_EQ(gSeen[0].a, 0);
    EXPECT_EQ(gSeen[0].b, 0);
  }
}

// A table of `count` records keyed 100, 101, ...
struct Records {
  const sf::Output& out;
  sf::db::RecordFlags& flags;
  uint32_t next = 0;
  uint32_t count = 0;
  int endRecords = 0;
  sf::db::TableEnd end;
  bool More() const { return next < count; }
  uint32_t NextKey() const { return 100 + next; }
  int16_t Read(uint32_t key) {
    EXPECT_EQ(flags.reading, 1);
    // Moves on before the break is answered, so a read that stops here resumes with the following
    // record.
    ++next;
    return sf::db::EndRecordWithBreak(out, flags, key);
  }
  void EndRecord() { ++endRecords; }
  sf::db::TableEnd End() const { return end; }
};

TEST(RecordLoop, AnAnswerOtherThanZeroEndsTheRead) {
  Table t;
  sf::db::RecordFlags flags;
  Records r{t.out, flags, 0, 4, 0, {SO_BREAK_EOF, 1}};
  // Record 100 is answered 0 and record 101 is answered 1, which stops the read; the two zeros
  // left over serve records 102 and 103 in the second read.
  gAnswers = {0, 1, 0, 0};
  EXPECT_EQ(sf::db::RunRecordLoop(t.out, flags, r), 0);
  EXPECT_EQ(flags.reading, 0);
  EXPECT_EQ(flags.lastAnswer, 1);
  ASSERT_EQ(gSeen.size(), 2u);  // nothing after the answered break
  EXPECT_EQ(gSeen[1].b, 101);
  // The record whose break stopped the loop is ended too, hence 2 and not 1.
  EXPECT_EQ(r.endRecords, 2);
  // The next read goes on with the third record and ends the table.
  gSeen.clear();
  // The result 1 comes from the table's end, while the stopped read above returned 0.
  EXPECT_EQ(sf::db::RunRecordLoop(t.out, flags, r), 1);
  ASSERT_EQ(gSeen.size(), 3u);
  EXPECT_EQ(gSeen[0].b, 102);
  EXPECT_EQ(gSeen[1].b, 103);
  EXPECT_EQ(gSeen[2].a, SO_BREAK_EOF);
  EXPECT_EQ(flags.reading, 0);
}

TEST(RecordLoop, EndsWithTheTablesBreak) {
  // Break answers 1 to each of these codes, yet the expected results differ, and the same EOF code
  // appears with 1 and with 0: the result has to come from the TableEnd.
  const sf::db::TableEnd ends[] = {{SO_BREAK_EOF, 1}, {SO_BREAK_EOF, 0}, {SO_BREAK_SECTION, 0}};
  for (const auto& end : ends) {
    Table t;
    sf::db::RecordFlags flags;
    Records none{t.out, flags, 0, 0, 0, end};
    EXPECT_EQ(sf::db::RunRecordLoop(t.out, flags, none), end.result);
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].a, end.breakCode);
    EXPECT_EQ(gSeen[0].b, 0);
  }
}

TEST(CompanionBlock, ReadsPastTheBufferAndCountsAlsoOnFailure) {
  sftest::MemFile file(sftest::Pattern(700));
  sf::FilterStream* s = sf::FilterStreamCreate(file.file());
  ASSERT_NE(s, nullptr);
  // The block is read straight from the host file, so this seek has to place the host file itself
  // at 100.
  ASSERT_EQ(sf::FilterStreamSeek(s, 100, HOSTSEEK_SET), 0);
  sf::db::CompanionBlock block;
  EXPECT_EQ(sf::db::ReadCompanionBlock(s, block), 0);
  // From 100 on, 600 of the 700 bytes remain: a full block of 512, then a short one of 88 that
  // starts at 100 + 512 = 612 and still counts as success.
  EXPECT_EQ(block.count, 512);
  EXPECT_EQ(block.bytes[0], sftest::PatternByte(100));
  EXPECT_EQ(sf::db::ReadCompanionBlock(s, block), 0);
  EXPECT_EQ(block.count, 88);
  EXPECT_EQ(block.bytes[0], sftest::PatternByte(612));
  file.failReads = true;
  // A stale count, to show that a failed read resets it to 0.
  block.count = 7;
  EXPECT_EQ(sf::db::ReadCompanionBlock(s, block), -1);
  EXPECT_EQ(block.count, 0);
  sf::FilterStreamDestroy(s);
  // A named pointer is needed, since CloseCompanionStream takes it by reference to clear it.
  sf::FilterStream* none = nullptr;
  EXPECT_EQ(sf::db::ReadCompanionBlock(none, block), -1);
  EXPECT_EQ(sf::db::CloseCompanionStream(none), 0);
}

}  // namespace
