// The drawing side of the conformance model: attributes are state in
// force, as formatting is for text.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sf/conformance/conformance.hpp"
#include "sf/hostif.h"

namespace {

using sf::conformance::Model;

struct Drawing {
  std::vector<std::vector<uint8_t>> buffers;
  Model model;

  Drawing() { model.OnEntry(sf::host::EntryPoint::StreamRead); }

  void Send(uint16_t id, uint16_t code, const void* data, uint16_t count) {
    buffers.emplace_back(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + count);
    sf::host::Call call;
    call.id = id;
    call.argc = 2;
    call.args[0] = code;
    call.args[1] = count;
    call.data = buffers.back();
    model.OnCall(call);
  }
  Drawing& Pen(uint32_t color) {
    uint8_t pen[10] = {0, 0, 10, 0, 10, 0};
    std::memcpy(pen + 6, &color, 4);
    Send(SO_SETDRAWATTR, SO_DRAWATTR_PEN, pen, sizeof pen);
    return *this;
  }
  Drawing& Font() {
    SoLogFont font{};
    font.height = 200;
    std::memcpy(font.faceName, "Arial", 6);
    Send(SO_SETDRAWATTR, SO_DRAWATTR_FONT, &font, sizeof font);
    return *this;
  }
  Drawing& Rectangle() {
    const SoRect r{0, 100, 100, 0};
    Send(SO_DRAWOBJECT, SO_OBJ_RECTANGLE, &r, sizeof r);
    return *this;
  }
};

TEST(ConformanceModel, DrawingAttributesAreStateInForce) {
  Drawing once;
  once.Font().Pen(0x02000000u).Rectangle().Rectangle();
  // The same font sent again between the objects is no difference.
  Drawing resent;
  resent.Font().Pen(0x02000000u).Rectangle().Font().Rectangle();
  EXPECT_EQ(once.model.events(), resent.model.events());
  // An object drawn under another pen is one.
  Drawing otherPen;
  otherPen.Font().Pen(0x02000000u).Rectangle().Pen(0x020000FFu).Rectangle();
  EXPECT_NE(once.model.events(), otherPen.model.events());
  ASSERT_EQ(otherPen.model.events().size(), 2u);
  EXPECT_EQ(otherPen.model.events()[0].content, otherPen.model.events()[1].content);
}

}  // namespace
