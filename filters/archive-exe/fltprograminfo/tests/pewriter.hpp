// A small writer of PE files for the report's tests: a DOS header, the PE
// header (PE32, or PE32+ with its shorter optional header and 64-bit import
// entries), and the sections ".text", ".edata" (an export directory with
// named exports) and ".idata" (import descriptors with their lookup
// tables), each with 0x200 bytes of raw data at its own 0x1000 of address.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "newriter.hpp"

namespace proginfotest {

struct Module {
  std::string name;
  std::vector<std::string> functions;
};

struct PeProgram {
  uint16_t machine = 0x14C;
  uint16_t characteristics = 0x210E;  // a DLL
  uint16_t subsystem = 2;
  uint16_t dllCharacteristics = 0;
  uint32_t loaderFlags = 0;
  bool pe32Plus = false;
  uint32_t textCharacteristics = 0x60000020;
  std::string dllName = "SAMPLE.DLL";
  std::vector<std::string> exports = {"FirstFunction", "SecondFunction"};
  int64_t nameCount = -1;  // the export directory's name count, when it should differ
  std::vector<Module> modules = {{"KERNEL32.dll", {"ExitProcess", "GetModuleHandleA"}}, {"USER32.dll", {"MessageBoxA"}}};
  bool withExports = true;
  bool withImports = true;

  static constexpr uint32_t kNewHeader = 0x80;
  static constexpr uint32_t kRawSize = 0x200;

  uint16_t OptionalSize() const { return pe32Plus ? 240 : 224; }
  uint32_t SectionTable() const { return kNewHeader + 24 + OptionalSize(); }

  Bytes Write() const {
    struct Section {
      std::string name;
      uint32_t address;
      Bytes raw;
      uint32_t characteristics;
    };
    std::vector<Section> sections = {{".text", 0x1000, Bytes(16, 0xC3), textCharacteristics}};
    if (withExports) sections.push_back({".edata", 0x2000, ExportData(0x2000), 0x40000040});
    if (withImports) sections.push_back({".idata", 0x3000, ImportData(0x3000), 0xC0000040});

    DosHeader dos;
    dos.newHeader = kNewHeader;
    Bytes b = dos.Write();
    b.resize(kNewHeader, 0);
    AddText(b, std::string("PE\0\0", 4));
    AddWord(b, machine);
    AddWord(b, static_cast<uint16_t>(sections.size()));
    AddDword(b, 0x2F000000);  // time stamp
    AddDword(b, 0);
    AddDword(b, 0);
    AddWord(b, OptionalSize());
    AddWord(b, characteristics);
    // The optional header.
    const size_t optional = b.size();
    AddWord(b, pe32Plus ? 0x20B : 0x10B);
    b.push_back(6);
    b.push_back(0);
    AddDword(b, 0x200);    // size of code
    AddDword(b, 0x400);    // initialized data
    AddDword(b, 0);        // uninitialized data
    AddDword(b, 0x1000);   // entry point
    AddDword(b, 0x1000);   // base of code
    if (pe32Plus) {
      AddDword(b, 0x80000000);  // the low half of a 64-bit image base
      AddDword(b, 0x1);
    } else {
      AddDword(b, 0x2000);      // base of data
      AddDword(b, 0x10000000);  // image base
    }
    AddDword(b, 0x1000);  // section alignment
    AddDword(b, 0x200);   // file alignment
    const uint16_t versions[] = {4, 0, 1, 2, 4, 0};
    for (uint16_t v : versions) AddWord(b, v);
    AddDword(b, 0);       // reserved
    AddDword(b, 0x4000);  // size of image
    AddDword(b, 0x400);   // size of headers
    AddDword(b, 0xBEEF);  // checksum
    AddWord(b, subsystem);
    AddWord(b, dllCharacteristics);
    const int wide = pe32Plus ? 2 : 1;
    const uint32_t sizes[] = {0x100000, 0x1000, 0x100000, 0x1000};
    for (uint32_t v : sizes) {
      AddDword(b, v);
      if (wide == 2) AddDword(b, 0);
    }
    AddDword(b, loaderFlags);
    AddDword(b, 16);
    const uint32_t directories[16][2] = {
        {withExports ? 0x2000u : 0u, withExports ? 0x100u : 0u}, {withImports ? 0x3000u : 0u, withImports ? 0x3Cu : 0u},
        {0, 0}, {0, 0}, {0, 0}, {0x5000, 0x10}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
        {0, 0}, {0, 0}};
    for (const auto& dir : directories) {
      AddDword(b, dir[0]);
      AddDword(b, dir[1]);
    }
    b.resize(optional + OptionalSize(), 0);
    // The section table, then each section's raw data at 0x400 + 0x200 n.
    for (size_t i = 0; i < sections.size(); ++i) {
      const Section& s = sections[i];
      Bytes name(8, 0);
      for (size_t k = 0; k < s.name.size() && k < 8; ++k) name[k] = static_cast<uint8_t>(s.name[k]);
      b.insert(b.end(), name.begin(), name.end());
      AddDword(b, static_cast<uint32_t>(s.raw.size()));
      AddDword(b, s.address);
      AddDword(b, kRawSize);
      AddDword(b, static_cast<uint32_t>(0x400 + kRawSize * i));
      AddDword(b, 0);
      AddDword(b, 0);
      AddWord(b, 0);
      AddWord(b, 0);
      AddDword(b, s.characteristics);
    }
    for (size_t i = 0; i < sections.size(); ++i) {
      b.resize(0x400 + kRawSize * i, 0);
      Bytes raw = sections[i].raw;
      raw.resize(kRawSize, 0);
      b.insert(b.end(), raw.begin(), raw.end());
    }
    return b;
  }

 private:
  // The export directory, then the DLL's name, the address table, the
  // name pointers, the ordinals and the names.
  Bytes ExportData(uint32_t base) const {
    const auto n = static_cast<uint32_t>(exports.size());
    const uint32_t nameAt = base + 40;
    const uint32_t addresses = nameAt + static_cast<uint32_t>(dllName.size()) + 1;
    const uint32_t pointers = addresses + 4 * n;
    const uint32_t ordinals = pointers + 4 * n;
    uint32_t names = ordinals + 2 * n;
    Bytes e;
    AddDword(e, 0);
    AddDword(e, 0x2F000001);
    AddWord(e, 1);
    AddWord(e, 2);
    AddDword(e, nameAt);
    AddDword(e, 1);  // ordinal base
    AddDword(e, n);
    AddDword(e, nameCount >= 0 ? static_cast<uint32_t>(nameCount) : n);
    AddDword(e, addresses);
    AddDword(e, pointers);
    AddDword(e, ordinals);
    AddText(e, dllName);
    e.push_back(0);
    for (uint32_t i = 0; i < n; ++i) AddDword(e, 0x1000 + 0x10 * i);
    for (uint32_t i = 0; i < n; ++i) {
      AddDword(e, names);
      names += static_cast<uint32_t>(exports[i].size()) + 1;
    }
    for (uint32_t i = 0; i < n; ++i) AddWord(e, static_cast<uint16_t>(i));
    for (const std::string& name : exports) {
      AddText(e, name);
      e.push_back(0);
    }
    return e;
  }

  // The descriptors (and a zero one), then per module its lookup table,
  // its name and its hint-and-name entries.
  Bytes ImportData(uint32_t base) const {
    const uint32_t width = pe32Plus ? 8 : 4;
    uint32_t at = base + 20 * static_cast<uint32_t>(modules.size() + 1);
    Bytes descriptors;
    Bytes rest;
    for (const Module& m : modules) {
      const uint32_t lookup = at;
      const uint32_t tableSize = width * static_cast<uint32_t>(m.functions.size() + 1);
      const uint32_t nameAt = lookup + tableSize;
      uint32_t hints = nameAt + static_cast<uint32_t>(m.name.size()) + 1;
      Bytes table;
      Bytes names;
      for (size_t i = 0; i < m.functions.size(); ++i) {
        AddDword(table, hints + static_cast<uint32_t>(names.size()));
        if (width == 8) AddDword(table, 0);
        AddWord(names, static_cast<uint16_t>(0x100 + i));
        AddText(names, m.functions[i]);
        names.push_back(0);
        if (names.size() % 2 != 0) names.push_back(0);
      }
      for (uint32_t k = 0; k < width; ++k) table.push_back(0);
      AddDword(descriptors, lookup);
      AddDword(descriptors, 0);
      AddDword(descriptors, 0);
      AddDword(descriptors, nameAt);
      AddDword(descriptors, lookup);  // the address table: the same entries on disk
      rest.insert(rest.end(), table.begin(), table.end());
      AddText(rest, m.name);
      rest.push_back(0);
      rest.insert(rest.end(), names.begin(), names.end());
      at = base + 20 * static_cast<uint32_t>(modules.size() + 1) + static_cast<uint32_t>(rest.size());
    }
    descriptors.resize(descriptors.size() + 20, 0);
    descriptors.insert(descriptors.end(), rest.begin(), rest.end());
    return descriptors;
  }
};

}  // namespace proginfotest
