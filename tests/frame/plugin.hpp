// A plug-in loaded the way the host loads one: dlopen with RTLD_LOCAL and
// every entry point looked up by name.
#pragma once

#include <dlfcn.h>

#include <string>

#include "sf/hostif.h"

namespace sftest {

// Owns one dlopen handle and the typed pointers looked up in it. The pointers are only good while
// this object lives, because the destructor closes the library; copying is deleted so that the
// handle is closed once.
class Plugin {
 public:
  explicit Plugin(const std::string& path, int mode = RTLD_NOW | RTLD_LOCAL)
      : handle_(dlopen(path.c_str(), mode)) {
    // After a failed load the pointers stay null and error_ holds the loader's text; no lookup is
    // tried on the null handle.
    if (handle_ == nullptr) {
      error_ = dlerror();
      return;
    }
    Bind(getRtns, "SFGETRTNS");
    Bind(streamOpen, "SFSTREAMOPEN");
    Bind(streamSeek, "SFSTREAMSEEK");
    Bind(streamTell, "SFSTREAMTELL");
    Bind(streamRead, "SFSTREAMREAD");
    Bind(allocProc, "SFALLOCPROC");
    Bind(freeProc, "SFFREEPROC");
    Bind(getInfo, "SFGETINFO");
    Bind(getData, "SFGETDATA");
    Bind(setData, "SFSETDATA");
    Bind(localUp, "SFLOCALUP");
    Bind(localDown, "SFLOCALDOWN");
    Bind(setSortN, "SFSETSORTN");
    Bind(setUser, "SFSETUSER");
    Bind(streamSection, "SFSTREAMSECTION");
    Bind(streamClose, "SFSTREAMCLOSE");
    Bind(getSectionData, "SFGETSECTIONDATA");
    Bind(setSectionData, "SFSETSECTIONDATA");
    Bind(streamReadRecord, "SFSTREAMREADRECORD");
    Bind(doSpecial, "SFDOSPECIAL");
    Bind(wep, "WEP");
  }
  ~Plugin() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  // One absent entry point is enough to make this false. Check it before calling through the
  // pointers, since a pointer whose name was not found stays null.
  bool ok() const { return handle_ != nullptr && missing_.empty(); }
  std::string error() const { return error_ + missing_; }
  void* Symbol(const char* name) const { return dlsym(handle_, name); }

  SFGETRTNS_FN getRtns = nullptr;
  SFSTREAMOPEN_FN streamOpen = nullptr;
  SFSTREAMSEEK_FN streamSeek = nullptr;
  SFSTREAMTELL_FN streamTell = nullptr;
  SFSTREAMREAD_FN streamRead = nullptr;
  SFALLOCPROC_FN allocProc = nullptr;
  SFFREEPROC_FN freeProc = nullptr;
  SFGETINFO_FN getInfo = nullptr;
  SFGETDATA_FN getData = nullptr;
  SFSETDATA_FN setData = nullptr;
  SFLOCALUP_FN localUp = nullptr;
  SFLOCALDOWN_FN localDown = nullptr;
  SFSETSORTN_FN setSortN = nullptr;
  SFSETUSER_FN setUser = nullptr;
  SFSTREAMSECTION_FN streamSection = nullptr;
  SFSTREAMCLOSE_FN streamClose = nullptr;
  SFGETSECTIONDATA_FN getSectionData = nullptr;
  SFSETSECTIONDATA_FN setSectionData = nullptr;
  SFSTREAMREADRECORD_FN streamReadRecord = nullptr;
  SFDOSPECIAL_FN doSpecial = nullptr;
  WEP_FN wep = nullptr;

 private:
  // Looks up one name and casts it to the type of the member it fills. A missing name is added to
  // missing_ rather than ending the constructor, so error() lists them all at once.
  template <class Fn>
  void Bind(Fn& fn, const char* name) {
    void* p = dlsym(handle_, name);
    if (p == nullptr) {
      missing_ += std::string(" missing ") + name;
      return;
    }
    fn = reinterpret_cast<Fn>(p);
  }

  void* handle_;
  std::string error_;
  std::string missing_;
};

}  // namespace sftest
