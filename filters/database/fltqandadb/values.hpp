// Q&A values: every stored value is text, and numbers, money amounts,
// dates and times are spelled out by the database's settings.
//
//   number   decimal digits with an optional '.' (and an optional leading
//            '-'): the integer digits grouped by ',' in threes when the
//            field asks for it, then the separator and the decimals
//   money    the same with the currency symbol before or after
//   date     year, month and day separated by '/' or '-', in one of 20
//            date formats
//   time     hours ':' minutes, in one of the time formats (1: 12 hours)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qanda {

// The field types of the field table.
enum FieldType : uint8_t {
  kLongText = 1,
  kText = 3,
  kNumber = 4,
  kMoney = 5,
  kDate = 6,
  kTime = 7,
};

// All the stored decimals (a number field of format code 5).
inline constexpr uint8_t kAllDecimals = 127;

// The number and date settings of a database.
struct Settings {
  uint8_t symbol = '$';
  uint8_t symbolPlace = 1;  // 1 before, 2 after, else none
  uint8_t symbolBlank = 0;  // 1: a blank between symbol and number
  uint8_t moneyDecimals = 2;
  char decimalSeparator = '.';
  uint8_t timeFormat = 0;
  uint8_t dateFormat = 0;
};

// What a field of the field table is: its type, decimals, grouping and
// alignment, from the kind byte's high nibble and the format byte.
struct FieldKind {
  uint8_t type = kLongText;
  uint8_t decimals = 0;
  uint8_t grouping = 0;
  uint16_t align = 0;  // SO_CELLALIGN_*
};
FieldKind KindOf(uint8_t kindByte, uint8_t formatByte, uint8_t moneyDecimals);

// A bounded text being built: characters past the capacity are dropped.
class TextOut {
 public:
  TextOut(char* to, size_t capacity) : to_(to), capacity_(capacity) {}
  void Put(char c) {
    if (n_ < capacity_) to_[n_++] = c;
  }
  void Put(std::string_view s) {
    for (char c : s) Put(c);
  }
  size_t size() const { return n_; }

 private:
  char* to_;
  size_t capacity_;
  size_t n_ = 0;
};

// The stored bytes with 0xFF and the byte after it as two blanks (in place:
// the length stays).
void ExpandBlankPairs(uint8_t* bytes, size_t n);

// The display text of a number or money value (empty stored text: nothing
// is written and false given).
bool FormatNumber(std::string_view stored, uint8_t decimals, bool grouping, char separator, TextOut& out);
bool FormatMoney(std::string_view stored, bool grouping, const Settings& s, TextOut& out);
// A date in the settings' date format; a value that is not a date (its
// month outside 1 to 12 among them) is written as stored.
void FormatDate(std::string_view stored, uint8_t format, TextOut& out);
// A time in the settings' time format; a value without ':' is written as
// stored.
void FormatTime(std::string_view stored, uint8_t format, TextOut& out);

}  // namespace qanda
