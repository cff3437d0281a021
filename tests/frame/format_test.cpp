// Formatting in force and tab-stop lists: what is sent at a read's start,
// differences only afterwards, each plug-in's order kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output_recorder.hpp"
#include "sf/format.hpp"
#include "sf/tabs.hpp"

namespace sftest {
namespace {

using sf::FormatItem;
using Lines = std::vector<std::string>;

constexpr uint16_t kAttrs[] = {SO_ATTR_BOLD, SO_ATTR_ITALIC, SO_ATTR_UNDERLINE};
// Underline comes first here and bold in kAttrs, so the expected lines show which list was
// followed: attr 4 before attr 2 at a read's start, attr 2 first afterwards.
constexpr uint16_t kResendAttrs[] = {SO_ATTR_UNDERLINE, SO_ATTR_BOLD, SO_ATTR_ITALIC};
// Spacing, alignment and tabs are left out, so a read's start sends nothing for them.
constexpr FormatItem kResend[] = {FormatItem::Margins, FormatItem::Indents, FormatItem::Attrs,
                                  FormatItem::Font, FormatItem::Size};
constexpr sf::FormatOrder kOrder{kAttrs, kResendAttrs, kResend};
constexpr FormatItem kCharacter[] = {FormatItem::Attrs, FormatItem::Size, FormatItem::Font};
constexpr FormatItem kParagraph[] = {FormatItem::Spacing, FormatItem::Align, FormatItem::Indents};

sf::FormatValues Values() {
  sf::FormatValues v;
  v.attrs = sf::AttrBit(SO_ATTR_BOLD) | sf::AttrBit(SO_ATTR_UNDERLINE);
  v.font = 3;
  v.size = 20;
  v.align = SO_ALIGN_CENTER;
  v.leftIndent = 720;
  v.firstIndent = 360;
  v.leftMargin = 1440;
  v.rightMargin = 10800;
  return v;
}

// Italic is off in Values and gets no line, since a read's start sends only the attributes that
// are on. Tabs differ from the other items not re-sent: they stay unknown.
TEST(Formatting, ReadStartSendsTheResendListAndTheAttributesOnInTheirOrder) {
  RecordingOutput o;
  sf::Formatting f(kOrder);
  f.BeginRead(o.out, Values());
  EXPECT_EQ(RecordedLines(), (Lines{"margins 1440 10800", "indents 720 0 360", "attr 4 1",
                                    "attr 2 1", "font 3", "size 20"}));
  // Items not re-sent are taken as held: the same values send nothing.
  Recorder::Get().Reset();
  f.Send(o.out, Values(), kParagraph);
  f.Send(o.out, Values(), kCharacter);
  EXPECT_TRUE(RecordedLines().empty());
  EXPECT_FALSE(f.Known(FormatItem::Tabs));
}

// Bold goes off and italic on, which gives attr 2 0 and attr 3 1. Underline, font and indents stay
// the same and give no line.
TEST(Formatting, SendsOnlyDifferencesInTheOrderOfTheItemsAndAttributes) {
  RecordingOutput o;
  sf::Formatting f(kOrder);
  f.BeginRead(o.out, Values());
  Recorder::Get().Reset();
  sf::FormatValues v = Values();
  v.attrs = sf::AttrBit(SO_ATTR_ITALIC) | sf::AttrBit(SO_ATTR_UNDERLINE);
  v.size = 24;
  v.align = SO_ALIGN_RIGHT;
  v.lineSpacing = 360;
  f.Send(o.out, v, kCharacter);
  f.Send(o.out, v, kParagraph);
  EXPECT_EQ(RecordedLines(), (Lines{"attr 2 0", "attr 3 1", "size 24", "spacing 1 360 0 0",
                                    "align 2"}));
  Recorder::Get().Reset();
  f.Send(o.out, v, kCharacter);
  f.Send(o.out, v, kParagraph);
  EXPECT_TRUE(RecordedLines().empty());
  EXPECT_EQ(f.sent().attrs, v.attrs);
}

// Italic is on when the first read is left. Were that carried over, the last call would send attr
// 3 0; the new start clears it, so switching italic off is no change.
TEST(Formatting, AReadStartCountsTheAttributesOff) {
  RecordingOutput o;
  sf::Formatting f(kOrder);
  f.BeginRead(o.out, Values());
  f.Attr(o.out, SO_ATTR_ITALIC, true);
  // The next read: the host has every attribute off; italic is not in force.
  Recorder::Get().Reset();
  sf::FormatValues v = Values();
  v.attrs = 0;
  f.BeginRead(o.out, v);
  f.Attr(o.out, SO_ATTR_ITALIC, false);
  EXPECT_EQ(RecordedLines(), (Lines{"margins 1440 10800", "indents 720 0 360", "font 3",
                                    "size 20"}));
}

// The first Align goes out and makes the value known again, so the second is silent. SendAlways
// goes through the attributes of kAttrs one by one, those that are off too, hence attr 3 0.
TEST(Formatting, ForgottenItemsAndSendAlwaysSendWhateverTheHostHas) {
  RecordingOutput o;
  sf::Formatting f(kOrder);
  f.BeginRead(o.out, Values());
  Recorder::Get().Reset();
  f.Forget(FormatItem::Align);
  f.Align(o.out, SO_ALIGN_CENTER);  // the same value, but no longer known
  f.Align(o.out, SO_ALIGN_CENTER);
  f.SendAlways(o.out, Values(), kCharacter);
  f.Forget(FormatItem::Attrs);
  f.Attr(o.out, SO_ATTR_HIDDEN, false);  // any attribute, outside the order too
  EXPECT_EQ(RecordedLines(), (Lines{"align 3", "attr 2 1", "attr 3 0", "attr 4 1", "size 20",
                                    "font 3", "attr 15 0"}));
}

TEST(Formatting, WithoutAnyValueSentEverythingGoesOut) {
  RecordingOutput o;
  sf::Formatting f(kOrder);
  f.Size(o.out, 24);  // the default value: still not known to be the host's
  f.Indents(o.out, 0, 0, 0);
  EXPECT_EQ(RecordedLines(), (Lines{"size 24", "indents 0 0 0"}));
}

// KeepStop is a plain function without a context argument, so the stops it copies land in a static
// list. TabOutput empties that list, which keeps the tests apart.
std::vector<SoTabStop>& StopsSeen() {
  static std::vector<SoTabStop> seen;
  return seen;
}
int16_t KeepStop(const SoTabStop* stop, uint32_t, uint32_t) {
  StopsSeen().push_back(*stop);
  return 0;
}

// The replaced slot bypasses the recorder, so a stop leaves no tab line among the recorded ones,
// as it does with a plain RecordingOutput.
struct TabOutput : RecordingOutput {
  TabOutput() {
    table[static_cast<size_t>(sf::Output::SlotOf(SO_DEFINETABSTOP))] =
        sf::ToGeneric<SO_DEFINETABSTOP>(&KeepStop);
    StopsSeen().clear();
  }
};

// The template argument is the capacity, so the fourth Add returns false and the first three stops
// stay. Without an align character given, a decimal stop gets '.' and a left one 0; the leader
// defaults to a space. A TabEntry names the leader before the align character.
TEST(TabStops, EntriesBecomeStopsInTheirOrderBetweenBeginAndEnd) {
  TabOutput o;
  sf::TabStops<3> tabs;
  EXPECT_TRUE(tabs.Add(SO_TAB_DECIMAL, 1440, sf::TabLeader(1)));
  EXPECT_TRUE(tabs.Add(sf::TabEntry{SO_TAB_RIGHT, '*', ',', 2880}));
  EXPECT_TRUE(tabs.Add(SO_TAB_LEFT, 100));
  EXPECT_FALSE(tabs.Add(SO_TAB_LEFT, 200));  // full: dropped
  tabs.Send(o.out);
  EXPECT_EQ(RecordedLines(), (Lines{"tabs{", "}tabs"}));
  ASSERT_EQ(StopsSeen().size(), 3u);
  const SoTabStop a = StopsSeen()[0];
  const SoTabStop b = StopsSeen()[1];
  const SoTabStop c = StopsSeen()[2];
  EXPECT_EQ(uint16_t{a.type}, SO_TAB_DECIMAL);
  EXPECT_EQ(uint16_t{a.alignChar}, '.');
  EXPECT_EQ(uint16_t{a.leaderChar}, '.');
  EXPECT_EQ(int32_t{a.position}, 1440);  // packed: copied out
  EXPECT_EQ(uint16_t{b.type}, SO_TAB_RIGHT);
  EXPECT_EQ(uint16_t{b.alignChar}, ',');
  EXPECT_EQ(uint16_t{b.leaderChar}, '*');
  EXPECT_EQ(uint16_t{c.alignChar}, 0);
  EXPECT_EQ(uint16_t{c.leaderChar}, ' ');
  EXPECT_EQ(sf::TabLeader(2), '-');
  EXPECT_EQ(sf::TabLeader(3), '_');
  EXPECT_EQ(sf::TabLeader(7), ' ');
}

// A writer sends the opening call when made and the closing one when destroyed, unless End has
// sent it: the second writer gives one pair, not two closings. The last of the 300 stops is at 300
// * 20 = 6000.
TEST(TabStops, AWriterSendsAListOfAnyLengthAsItIsRead) {
  TabOutput o;
  {
    sf::TabStopWriter w(o.out);
    for (int32_t i = 1; i <= 300; ++i) w.Add(SO_TAB_RIGHT, i * 20);
  }  // ended when it goes out of scope
  {
    sf::TabStopWriter w(o.out);
    w.End();
    w.Add(SO_TAB_LEFT, 1);  // after the end: nothing
  }
  const Lines lines = RecordedLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines, (Lines{"tabs{", "}tabs", "tabs{", "}tabs"}));
  ASSERT_EQ(StopsSeen().size(), 300u);
  EXPECT_EQ(int32_t{StopsSeen()[299].position}, 6000);
  EXPECT_EQ(uint16_t{StopsSeen()[0].alignChar}, 0);
}

// Five of the first seven sends go out: the empty list, 720, 721, 721 again through SendTabs, and
// the empty list that clears it. The two repeats through Tabs are silent.
TEST(TabStops, FormattingSendsAListOnlyWhenItChangesAndClearsOneHeld) {
  RecordingOutput o;
  sf::Formatting f(kOrder);
  f.BeginRead(o.out, Values());
  Recorder::Get().Reset();
  sf::TabStops<4> tabs;
  f.Tabs(o.out, tabs);  // unknown at a read's start: the empty list goes out
  tabs.Add(SO_TAB_LEFT, 720);
  f.Tabs(o.out, tabs);
  f.Tabs(o.out, tabs);  // unchanged
  EXPECT_TRUE(f.HoldsTabs());
  sf::TabStops<4> other;
  other.Add(SO_TAB_LEFT, 721);
  f.Tabs(o.out, other);
  f.SendTabs(o.out, other);  // sent whatever the host has
  other.Clear();
  f.Tabs(o.out, other);
  f.Tabs(o.out, other);
  EXPECT_FALSE(f.HoldsTabs());
  EXPECT_EQ(RecordedLines(), (Lines{"tabs{", "}tabs", "tabs{", "tab", "}tabs", "tabs{", "tab",
                                    "}tabs", "tabs{", "tab", "}tabs", "tabs{", "}tabs"}));
  // The next read does not know what the host holds.
  Recorder::Get().Reset();
  f.BeginRead(o.out, Values());
  // Drops the lines BeginRead has just sent. The list is still empty, as it was when last sent,
  // and goes out all the same.
  Recorder::Get().Reset();
  f.Tabs(o.out, other);
  EXPECT_EQ(RecordedLines(), (Lines{"tabs{", "}tabs"}));
}

}  // namespace
}  // namespace sftest
