// A small ZIP writer for the tests: local headers with their data, the
// central directory and the end record, each field as a test wants it
// (sizes, CRC and lengths may lie; the data is stored as given, never
// compressed).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ziptest {

using Bytes = std::vector<uint8_t>;

inline uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char c : data) {
    crc ^= static_cast<uint8_t>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// One member; M(name, data) and the setters for what a test changes.
struct Member {
  std::string name;
  std::string data;                 // the packed bytes, as stored
  std::optional<uint32_t> size;     // uncompressed size; the data's size when not given
  std::optional<uint32_t> crc;      // the CRC of the data when not given
  uint16_t method = 0;
  uint16_t flags = 0;
  uint16_t versionMadeBy = 20;
  uint16_t date = 0x5A21;           // 2025-01-01
  uint16_t time = 0x6000;           // 12:00:00
  std::string extra;                // the same in both headers
  std::string comment;
  bool dataDescriptor = false;      // local header sizes 0, a descriptor after the data

  Member& Size(uint32_t v) { size = v; return *this; }
  Member& Crc(uint32_t v) { crc = v; return *this; }
  Member& Method(uint16_t v) { method = v; return *this; }
  Member& Flags(uint16_t v) { flags = v; return *this; }
  Member& Version(uint16_t v) { versionMadeBy = v; return *this; }
  Member& Stamp(uint16_t d, uint16_t t) { date = d; time = t; return *this; }
  Member& Extra(std::string v) { extra = std::move(v); return *this; }
  Member& Comment(std::string v) { comment = std::move(v); return *this; }
  Member& Descriptor() { dataDescriptor = true; return *this; }
};

inline Member M(std::string name, std::string data) {
  Member m;
  m.name = std::move(name);
  m.data = std::move(data);
  return m;
}

struct Archive {
  std::vector<Member> members;
  std::string comment;
  std::string prefix;               // a program before the archive, or other bytes
  bool spanningMarker = false;      // "PK" 7 8 first
};

class Writer {
 public:
  void Byte(uint8_t v) { out_.push_back(v); }
  void Word(uint16_t v) {
    Byte(static_cast<uint8_t>(v));
    Byte(static_cast<uint8_t>(v >> 8));
  }
  void Dword(uint32_t v) {
    Word(static_cast<uint16_t>(v));
    Word(static_cast<uint16_t>(v >> 16));
  }
  void Text(const std::string& s) { out_.insert(out_.end(), s.begin(), s.end()); }
  void Signature(uint8_t a, uint8_t b) {
    Text("PK");
    Byte(a);
    Byte(b);
  }
  size_t size() const { return out_.size(); }
  Bytes Take() { return std::move(out_); }

 private:
  Bytes out_;
};

inline Bytes Write(const Archive& a) {
  Writer w;
  w.Text(a.prefix);
  if (a.spanningMarker) w.Signature(7, 8);
  std::vector<uint32_t> offsets;
  for (const Member& m : a.members) {
    const uint32_t crc = m.crc.value_or(Crc32(m.data));
    const uint32_t size = m.size.value_or(static_cast<uint32_t>(m.data.size()));
    offsets.push_back(static_cast<uint32_t>(w.size()));
    w.Signature(3, 4);
    w.Word(20);
    w.Word(static_cast<uint16_t>(m.flags | (m.dataDescriptor ? 8u : 0u)));
    w.Word(m.method);
    w.Word(m.time);
    w.Word(m.date);
    w.Dword(m.dataDescriptor ? 0 : crc);
    w.Dword(m.dataDescriptor ? 0 : static_cast<uint32_t>(m.data.size()));
    w.Dword(m.dataDescriptor ? 0 : size);
    w.Word(static_cast<uint16_t>(m.name.size()));
    w.Word(static_cast<uint16_t>(m.extra.size()));
    w.Text(m.name);
    w.Text(m.extra);
    w.Text(m.data);
    if (m.dataDescriptor) {
      w.Signature(7, 8);
      w.Dword(crc);
      w.Dword(static_cast<uint32_t>(m.data.size()));
      w.Dword(size);
    }
  }
  const auto directory = static_cast<uint32_t>(w.size());
  for (size_t i = 0; i < a.members.size(); ++i) {
    const Member& m = a.members[i];
    w.Signature(1, 2);
    w.Word(m.versionMadeBy);
    w.Word(20);
    w.Word(static_cast<uint16_t>(m.flags | (m.dataDescriptor ? 8u : 0u)));
    w.Word(m.method);
    w.Word(m.time);
    w.Word(m.date);
    w.Dword(m.crc.value_or(Crc32(m.data)));
    w.Dword(static_cast<uint32_t>(m.data.size()));
    w.Dword(m.size.value_or(static_cast<uint32_t>(m.data.size())));
    w.Word(static_cast<uint16_t>(m.name.size()));
    w.Word(static_cast<uint16_t>(m.extra.size()));
    w.Word(static_cast<uint16_t>(m.comment.size()));
    w.Word(0);  // disk
    w.Word(0);  // internal attributes
    w.Dword(0); // external attributes
    w.Dword(offsets[i]);
    w.Text(m.name);
    w.Text(m.extra);
    w.Text(m.comment);
  }
  const auto directorySize = static_cast<uint32_t>(w.size() - directory);
  w.Signature(5, 6);
  w.Word(0);
  w.Word(0);
  w.Word(static_cast<uint16_t>(a.members.size()));
  w.Word(static_cast<uint16_t>(a.members.size()));
  w.Dword(directorySize);
  w.Dword(directory);
  w.Word(static_cast<uint16_t>(a.comment.size()));
  w.Text(a.comment);
  return w.Take();
}

// A program of `length` bytes ("MZ" and zeros) to put before an archive.
inline std::string Stub(size_t length) {
  std::string s(length, '\0');
  s[0] = 'M';
  s[1] = 'Z';
  return s;
}

}  // namespace ziptest
