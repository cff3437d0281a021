// Output routines of a test host: one typed recorder per routine id, each
// noting its arguments (pointers as 1 when set, 0 when null) and the two
// user values, and answering what the test asks.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "sf/hostif.h"
#include "sf/output.hpp"

namespace sftest {

struct OutputCall {
  int id;
  std::vector<int64_t> args;  // the routine's own arguments
  uint32_t user1;
  uint32_t user2;
};

struct Recorder {
  std::vector<OutputCall> calls;
  std::array<int16_t, 65> answers{};  // by id
  bool writeRange = false;
  uint16_t range[2] = {0, 0};

  static Recorder& Get() {
    static Recorder r;
    return r;
  }
  void Reset() { *this = Recorder{}; }
  std::vector<OutputCall> Of(int id) const {
    std::vector<OutputCall> out;
    for (const auto& c : calls) {
      if (c.id == id) out.push_back(c);
    }
    return out;
  }
};

template <class T>
int64_t AsRecorded(T v) {
  if constexpr (std::is_pointer_v<T>) {
    return v != nullptr ? 1 : 0;
  } else {
    return static_cast<int64_t>(v);
  }
}

template <int Id, class Fn>
struct Rec;

template <int Id, class... Args>
struct Rec<Id, int16_t (*)(Args...)> {
  static int16_t Call(Args... args) {
    Recorder& r = Recorder::Get();
    std::vector<int64_t> all{AsRecorded(args)...};
    const auto user2 = static_cast<uint32_t>(all.back());
    all.pop_back();
    const auto user1 = static_cast<uint32_t>(all.back());
    all.pop_back();
    if constexpr (Id == SO_GETCOLUMNRANGE) {
      // (one, range, user1, user2): note what the plug-in put in the range
      // before the call, then answer.
      uint16_t* range = std::get<1>(std::tuple<Args...>(args...));
      all.push_back(range[0]);
      all.push_back(range[1]);
      if (r.writeRange) {
        range[0] = r.range[0];
        range[1] = r.range[1];
      }
    }
    r.calls.push_back({Id, std::move(all), user1, user2});
    return r.answers[Id];
  }
};

template <int Id>
SoRoutine RecorderFor() {
  return sf::ToGeneric<Id>(&Rec<Id, sf::RoutineFn<Id>>::Call);
}

using CallableIds = sf::CallableRoutineIds;

inline std::vector<int> CallableIdList() {
  return []<int... Ids>(std::integer_sequence<int, Ids...>) {
    return std::vector<int>{Ids...};
  }(CallableIds{});
}

// The recorder of an id known at run time; null for an id without one.
inline SoRoutine RecorderForId(int id) {
  SoRoutine found = nullptr;
  [&]<int... Ids>(std::integer_sequence<int, Ids...>) {
    (void)((id == Ids ? (found = RecorderFor<Ids>(), true) : false) || ...);
  }(CallableIds{});
  return found;
}

// How many own arguments the routine of an id takes, and which are pointers.
template <class Fn>
struct Shape;
template <class... Args>
struct Shape<int16_t (*)(Args...)> {
  static std::vector<bool> Pointers() {
    std::vector<bool> v{std::is_pointer_v<Args>...};
    v.resize(v.size() - 2);
    return v;
  }
};

inline std::vector<bool> PointerArgsOf(int id) {
  std::vector<bool> found;
  [&]<int... Ids>(std::integer_sequence<int, Ids...>) {
    (void)((id == Ids ? (found = Shape<sf::RoutineFn<Ids>>::Pointers(), true) : false) || ...);
  }(CallableIds{});
  return found;
}

}  // namespace sftest
