// The reader of one call: the byte loop over the document and what the
// keywords do, over the SaveData and the document's state. Its parts are
// defined by concern: reader.cpp (the loop, groups, text, keywords),
// format.cpp, tables.cpp, pictures.cpp and fonts.cpp.
#pragma once

#include <cstdint>

#include "richtext.hpp"
#include "sf/format.hpp"
#include "sf/output.hpp"

namespace rtf {

enum class Flow { Go, Stop, End };

inline constexpr uint16_t kPictureDefault = 1440;  // twips, until a size is given

// This format's sending order for the formatting in force (format.cpp).
const sf::FormatOrder& TheFormatOrder();

class Reader {
 public:
  explicit Reader(Doc& d) : Reader(d.save, d.state, d.fs(), d.out) {
    checkpoints_ = &d.state.checkpoints;
  }
  Reader(Save& save, State& st, sf::FilterStream* s, const sf::Output& out)
      : save_(save), st_(st), s_(s), out_(out), fmt_(TheFormatOrder()) {}

  // One call of the read: 0 when the host stopped it at a break, -1 at the
  // end of the document.
  int16_t Run();

  // Reads on up to the position `to` (or the document's end) through an
  // output that stops at no break: what a seek rebuilds the state with.
  void Replay(uint32_t to);

 private:
  Format& Cur() { return save_.levels[save_.level % kLevels]; }
  bool InPicture() const { return (save_.flags & kPicture) != 0; }
  uint8_t Depth() const;

  // ---- the loop, groups and text (reader.cpp) ----
  bool PlainText(int c);
  Flow Byte(int c);
  Flow Process(int c);
  Flow ControlWord(bool groupOpened);
  Flow FallbackControl();
  Flow Act();
  Flow EscapedByte(uint8_t value);
  Flow Unicode(int32_t n);
  Flow Keyword(int k);
  Flow Break(uint16_t code);
  void OpenGroup();
  Flow CloseGroup(bool resend);
  Flow SkipRest();
  int16_t EndDocument(bool tableCheck);
  void Text(uint16_t c);
  void Special(uint16_t code);
  void Substitute(uint16_t c, int times = 1);

  // ---- formatting and tab stops (format.cpp) ----
  sf::FormatValues Values(const Format& f) const;
  void BeginRead();
  void SendDifferences(const Format& now, const Format& left, bool resend);
  void SendIndents();
  void SendSpacing();
  void SendMargins();
  void Align(uint8_t align);
  void Size(uint16_t size);
  void Font(uint16_t font);
  void Toggle(uint16_t attr, bool on);
  void Underline(uint16_t attr);
  void NoUnderline();
  void ResetParagraph();
  void ResetCharacters();
  void AddTab(int32_t position);
  void SendTabsIfPending();

  // ---- tables (tables.cpp) ----
  void TableCheck();
  void EndTable();
  void RowDefinitionWord(int k, int32_t n);
  void InTable();
  Flow Cell();
  Flow Row();
  void SendRowDefinition();
  uint8_t CellIndex() const { return save_.rowProgress & kCellIndexMask; }
  void SetCellIndex(uint8_t i);
  void SetDefined(bool on);

  // ---- pictures (pictures.cpp) ----
  void StartPicture();
  void PictureSizes(uint16_t width, uint16_t height);
  void EmbedPicture();

  // ---- the font table (fonts.cpp) ----
  Flow FontTable();

  Save& save_;
  State& st_;
  sf::FilterStream* s_;
  const sf::Output& out_;
  sf::Formatting fmt_;  // what the host has been sent in this call
  Token tok_{};
  bool groupOpened_ = false;  // the last byte read opened a group
  Checkpoints* checkpoints_ = nullptr;  // where stops are noted (not while replaying)
};

}  // namespace rtf
