// The fixture tables, written by fltdataease_fixtures and compared with the
// files in fixtures/ by the tests.
#pragma once

#include <utility>

#include "builder.hpp"

namespace detest {

// Builds two tables as pairs of byte vectors, the form first and the record data second. The field
// list here sets the order that the values of every record in Sample must follow, since they carry
// no field names, so adding, removing or moving a field means editing all four records too.
inline Form SampleForm() {
  Form f;
  f.Add({.name = "NAME", .type = kText, .width = 12, .length = 12});
  f.Add({.name = "PHONE", .type = kFormatted, .width = 10, .length = 10, .format = 4});
  f.Add({.name = "SSN", .type = kFormatted, .width = 9, .length = 9, .format = 3});
  f.Add({.name = "PART", .type = kFormatted, .width = 7, .length = 5, .format = 127, .picture = "AB-0000-0"});
  f.Add({.name = "CODE", .type = kFormatted, .width = 4, .length = 4, .format = 0});
  f.Add({.name = "COUNT", .type = kNumber, .width = 6, .length = 2, .kind = 0});
  f.Add({.name = "TOTAL", .type = kNumber, .width = 10, .length = 4, .kind = 0});
  f.Add({.name = "PRICE", .type = kNumber, .width = 9, .length = 8, .kind = 1, .digits = 6});
  f.Add({.name = "RATE", .type = kNumber, .width = 6, .length = 4, .kind = 2, .digits = 2});
  f.Add({.name = "JOINED", .type = kDate, .width = 8, .length = 6});
  f.Add({.name = "AT", .type = kTime, .width = 8, .length = 6});
  f.Add({.name = "COLOUR", .type = kChoice, .width = 6, .length = 1, .choices = {"red", "green", "blue"}});
  return f;
}

// Covers live and deleted records, absent values written as {}, negative numbers and short
// strings. The last field takes 2, 1, 0 and 3 against three listed choices, so at least one value
// falls outside the list. The raw pair 0x00, 0x80 is -32768 when read as a little-endian 16-bit
// number.
inline std::pair<Bytes, Bytes> Sample() {
  const Form f = SampleForm();
  const std::vector<Record> records = {
      Live({Chars("  Ann Smith ", 12, ' '), Chars("5551234567", 10), Chars("123456789", 9), Chars("12345", 5),
            Chars("ABCD", 4), Short(42), Long(100000), Double(19.75), Float(0.5f), Chars("012594", 6),
            Chars("235959", 6), {2}}),
      Deleted({Chars("Gone", 12), Chars("0000000000", 10), {}, {}, {}, Short(1), Long(1), Double(1), Float(1),
               Chars("010100", 6), Chars("000000", 6), {1}}),
      Live({Chars("Bob", 12), Chars("555", 10), Chars("12", 9), Chars("12", 5), Chars("AB", 4), Short(-1),
            Long(INT32_MIN), Double(-2.5), Float(-1.25f), {}, Chars("12", 6), {0}}),
      Live({Chars("", 12), {}, {}, {}, {}, {0x00, 0x80}, Long(-7), Double(0), Float(3), Chars("123199", 6),
            Chars("000001", 6), {3}}),
  };
  return {f.Write(), f.Records(records, true)};
}

// A form whose data file holds no record.
inline std::pair<Bytes, Bytes> Empty() {
  Form f;
  f.Add({.name = "ONLY", .type = kText, .width = 5, .length = 5});
  // The form still describes one field, while the data half has zero bytes, not even a header.
  return {f.Write(), Bytes{}};
}

}  // namespace detest
