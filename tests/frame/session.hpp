// One document opened in a probe plug-in the way the host opens one, and
// the probe variants.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "memfile.hpp"
#include "plugin.hpp"
#include "probe_protocol.hpp"
#include "recorder.hpp"

namespace sftest {

// Describes one build of the probe; the fields tell the tests what to expect of it and do not
// configure it.
struct Variant {
  const char* name;
  int mode;  // 0 buffered, 1 direct, 2 direct without stream code
  int slots;
  bool section;
  bool tellKeepsNothing;
  bool seekKeepsNothing;
};

// Each name is also the plug-in's file name, which ProbePath completes.
inline const Variant kVariants[] = {
    {"probe_buffered", 0, 64, false, false, false},
    {"probe_direct", 1, 64, false, false, false},
    {"probe_nostream", 2, 64, false, false, false},
    {"probe_slots63", 0, 63, false, false, false},
    {"probe_section", 0, 64, true, false, false},
    {"probe_section_nostream", 2, 64, true, false, false},
    {"probe_tellnothing", 0, 64, false, true, true},
    {"probe_tellonly", 0, 64, false, true, false},
};

// GoogleTest finds this by argument lookup and prints the variant's name instead of its raw bytes.
inline void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

inline std::string ProbePath(const std::string& name) {
  return std::string(PROBE_DIR) + "/" + name + ".so";
}

// GoogleTest allows only letters, digits and underscores here and needs each name once, so variant
// names must keep to that.
inline std::string VariantName(const testing::TestParamInfo<Variant>& info) {
  return info.param.name;
}

// The two differ in every byte, so a swapped or shortened user value shows in the recorded calls.
inline constexpr uint32_t kUser1 = 0x11223344u;
inline constexpr uint32_t kUser2 = 0x55667788u;

// SFALLOCPROC, SFLOCALUP, SFSETSORTN for every routine (when asked),
// SFSETUSER and SFSTREAMOPEN; the reverse on destruction.
class Session {
 public:
  // The plug-in is held by reference and must outlive the session.
  Session(Plugin& p, std::vector<uint8_t> bytes, bool install = true, const char* path = "doc.txt",
          uint16_t fileId = probe::kFileIds[0])
      : p_(p), file_(std::move(bytes)) {
    inst_ = p_.allocProc();
    p_.localUp(file_.file(), &stream_, inst_);
    if (install) {
      for (int id : CallableIdList()) p_.setSortN(static_cast<uint16_t>(id), RecorderForId(id), inst_);
    }
    p_.setUser(kUser1, kUser2, inst_);
    // Kept rather than checked, so that a test can also look at a refused open.
    openResult_ = p_.streamOpen(stream_, fileId, path, &info_, inst_);
  }
  // The instance goes last, since closing and localDown still need it.
  ~Session() {
    p_.streamClose(stream_, inst_);
    void* back = nullptr;
    p_.localDown(stream_, &back, inst_);
    p_.freeProc(inst_);
  }
  // A copy would close the same stream and free the same instance twice.
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  probe::ProbeSave Save() const {
    probe::ProbeSave s{};
    p_.getData(&s, inst_);
    return s;
  }
  void SetSave(const probe::ProbeSave& s) { p_.setData(&s, inst_); }

  // Gives the probe a command and runs one SFSTREAMREAD.
  probe::ProbeSave Run(uint16_t command, uint16_t arg = 0, uint32_t count = 0, int32_t offset = 0,
                       int16_t* readResult = nullptr) {
    // Starts from the current SaveData, so the kept position and the other fields pass through
    // unchanged.
    probe::ProbeSave s = Save();
    s.command = command;
    s.arg = arg;
    s.count = count;
    s.offset = offset;
    SetSave(s);
    const int16_t r = p_.streamRead(stream_, inst_);
    if (readResult != nullptr) *readResult = r;
    probe::ProbeSave out = Save();
    // A command runs once.
    out.command = probe::kCmdNone;
    SetSave(out);
    return out;
  }
  // Byte reads through the probe's stream; the bytes as routine 1 saw them.
  std::vector<int> Read(uint32_t n) {
    // Drops earlier calls, so that only the characters of this run are collected; the answers stay
    // as set.
    Recorder::Get().calls.clear();
    Run(probe::kCmdReadBytes, 0, n);
    std::vector<int> bytes;
    for (const auto& c : Recorder::Get().Of(SO_EMITCHAR)) {
      // A real byte is at most 0xFF, so 0xFFFF can only be the 16-bit form of -1.
      bytes.push_back(c.args[0] == 0xFFFF ? -1 : static_cast<int>(c.args[0]));
    }
    return bytes;
  }
  int64_t Tell() { return Run(probe::kCmdTell).result; }
  int64_t Seek(int32_t offset, uint16_t whence = HOSTSEEK_SET) {
    return Run(probe::kCmdSeek, whence, 0, offset).result;
  }

  Plugin& plugin() { return p_; }
  MemFile& file() { return file_; }
  void* stream() const { return stream_; }
  uint16_t inst() const { return inst_; }
  int16_t openResult() const { return openResult_; }
  const OpenInfo& info() const { return info_; }

 private:
  Plugin& p_;
  MemFile file_;
  void* stream_ = nullptr;
  uint16_t inst_ = 0;
  int16_t openResult_ = 0;
  OpenInfo info_{};
};

class ProbeTest : public testing::TestWithParam<Variant> {
 protected:
  void SetUp() override {
    plugin_ = std::make_unique<Plugin>(ProbePath(GetParam().name));
    // A fatal failure here keeps GoogleTest from running the test body, so p() is not used on a
    // plug-in that did not load.
    ASSERT_TRUE(plugin_->ok()) << plugin_->error();
    // The recorder and the opener are shared by the whole process, so calls and answers of an
    // earlier test must be wiped.
    Recorder::Get().Reset();
    Opener::Get().Reset();
  }
  Plugin& p() { return *plugin_; }
  // Sessions made in a test body end before the fixture does, so the plug-in is still loaded when
  // they close.
  std::unique_ptr<Plugin> plugin_;
};

}  // namespace sftest
