// DLG files built in code for the tests, entry by entry, so that damaged ones can be made
// as easily as sound ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TestDlg {

struct RawState {
  int32_t say;
  int32_t first;
  int32_t count;
  int32_t trigger = -1;
};

struct RawTrans {
  int32_t flags;
  int32_t reply = 0;
  int32_t journal = 0;
  int32_t trigger = 0;
  int32_t action = 0;
  std::string target = "";
  int32_t state = 0;
};

struct RawDlg {
  std::vector<RawState> states;
  std::vector<RawTrans> trans;
  std::vector<std::string> strig, ttrig, actions;  // texts, stored after the tables
  int32_t flags = 0;
};

// The usual layout: header, states, transitions, the three text tables, the texts.
std::string dlg_file(const RawDlg& d);

// Little-endian field `v` written over bytes [off, off+4) of `bytes`.
void patch32(std::string& bytes, size_t off, uint32_t v);

}  // namespace TestDlg
