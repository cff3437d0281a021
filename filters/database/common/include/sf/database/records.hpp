// What the database plug-ins share: the loop that hands a table to the host
// record by record, field values of any length as chunked text, and the
// block reads of a companion file (a memo or schema file beside the table).
//
// The record contract (the host's side is in host/README.md):
//
//   SFSTREAMSECTION   section type 2, the field descriptions, and the
//                     plug-in positioned at its first record
//   SFSTREAMREAD      RunRecordLoop: sets the reading flag; while records
//                     remain, reads the next one through the plug-in's own
//                     SFSTREAMREADRECORD with the key of that record; stops
//                     (returns 0) after the first record break the host
//                     answers with anything but 0; after the last record the
//                     end break (SO_BREAK_EOF, or SO_BREAK_SECTION before a
//                     further table) and the plug-in's own result
//   SFSTREAMREADRECORD with the reading flag set: the record the stream stands
//                     at, and the sequential state moves on to the next; with
//                     it clear (a direct call from the host): the record its
//                     key names, leaving the sequential state (SaveData,
//                     counters, buffers, stream position) as it was; a key
//                     that names no record gives every field empty; then in
//                     both cases SOBREAK(SO_BREAK_RECORD, key)
//
// The key sent with a record's break is the key with which a direct
// SFSTREAMREADRECORD delivers that same record again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sf/hostif.h"
#include "sf/output.hpp"
#include "sf/stream.hpp"

namespace sf::db {

// The characters of one chunk of a long text.
inline constexpr size_t kTextChunk = 128;

// A value of a SO_STORAGE_LONGTEXT field: chunks of at most 128 characters,
// the first through SOEMITFIELDTEXT, the rest through SOEMITFIELDTEXTMORE,
// the more flag 1 while characters follow. An empty value is one
// SOEMITFIELDTEXT with a null pointer, count 0 and more 0.
void EmitLongText(const Output& out, const void* chars, size_t count);

// One piece of a long text that is delivered in several pieces (a text read
// block by block): its characters in chunks of 128, the first chunk of the
// first piece through SOEMITFIELDTEXT, all others through
// SOEMITFIELDTEXTMORE; the last chunk's more flag is 1 unless the piece is
// the last. Pieces other than the last are to hold a multiple of 128
// characters, so that every chunk but the value's last is full. An empty
// piece that is first and last is the empty value.
void EmitLongTextPiece(const Output& out, const void* chars, size_t count, bool first, bool last);

// The two words of the private data the loop keeps.
struct RecordFlags {
  uint16_t reading = 0;     // 1 while SFSTREAMREAD runs
  int16_t lastAnswer = 0;   // the host's answer to the last record break
};

// How a table ends: the break sent after its last record and what
// SFSTREAMREAD then gives.
struct TableEnd {
  uint16_t breakCode = SO_BREAK_EOF;
  int16_t result = 0;
};

// The record loop of SFSTREAMREAD. `records` supplies
//   bool More()                  records remain
//   uint32_t NextKey()           the key of the next record
//   int16_t Read(uint32_t key)   the plug-in's SFSTREAMREADRECORD
//   void EndRecord()             resets what one record used (field index)
//   TableEnd End()               after the last record
template <class Records>
int16_t RunRecordLoop(const Output& out, RecordFlags& flags, Records& records) {
  flags.reading = 1;
  flags.lastAnswer = 0;
  while (records.More()) {
    const int16_t answer = records.Read(records.NextKey());
    records.EndRecord();
    if (answer != 0) {
      flags.reading = 0;
      return 0;
    }
  }
  const TableEnd end = records.End();
  out.BreakAnswer(end.breakCode, 0);
  flags.reading = 0;
  return end.result;
}

// The end of SFSTREAMREADRECORD: the record break with its key, the answer
// kept as the last one and given back.
inline int16_t EndRecordWithBreak(const Output& out, RecordFlags& flags, uint32_t key) {
  flags.lastAnswer = out.BreakAnswer(SO_BREAK_RECORD, key);
  return flags.lastAnswer;
}

// Reads n bytes of the stream into `to`; bytes past the end of the data are
// `fill` (a table's blank or zero).
void ReadStreamBytes(FilterStream* s, void* to, size_t n, uint8_t fill);

// Seeks the stream to a position (one past what 32 bits hold goes to the
// largest the stream takes, where nothing is read).
void SeekTo(FilterStream* s, uint64_t position);

// A block of a companion file and the number of bytes it holds.
inline constexpr uint16_t kCompanionBlockSize = 512;
struct CompanionBlock {
  uint8_t bytes[kCompanionBlockSize];
  uint16_t count = 0;
};

// Up to 512 bytes of the companion's host file from its current position,
// past the stream's buffer; the count is stored also when the read fails
// (0 then: what a failed read delivered is not trusted).
// 0, or -1 when it failed (or there is no companion).
int32_t ReadCompanionBlock(FilterStream* companion, CompanionBlock& block);

// Closes the companion whose stream the plug-in keeps and forgets it; 0.
int16_t CloseCompanionStream(FilterStream*& companion);

}  // namespace sf::db
