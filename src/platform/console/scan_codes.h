// Key texts and the PC scan codes. A key text is one character for an
// ordinary key, or a zero byte followed by the scan code for an extended key
// (as the PC BIOS hands them out). The names below are the extended codes
// the program and its key decoder use.
#pragma once
#include <string>

// Shift+Tab, and Alt with a letter: the first letter of each keyboard row.
constexpr int kScanShiftTab = 15;
constexpr int kScanAltQ = 16;
constexpr int kScanAltA = 30;
constexpr int kScanAltZ = 44;

// F1-F10 run on from these, one code a key.
constexpr int kScanF1 = 59;
constexpr int kScanF10 = 68;
constexpr int kScanShiftF1 = 84;
constexpr int kScanCtrlF1 = 94;
constexpr int kScanAltF1 = 104;

// The cursor and editing block.
constexpr int kScanHome = 71;
constexpr int kScanUp = 72;
constexpr int kScanPgUp = 73;
constexpr int kScanLeft = 75;
constexpr int kScanCentre = 76;  // keypad 5
constexpr int kScanRight = 77;
constexpr int kScanEnd = 79;
constexpr int kScanDown = 80;
constexpr int kScanPgDn = 81;
constexpr int kScanIns = 82;
constexpr int kScanDel = 83;

constexpr int kScanCtrlLeft = 115;
constexpr int kScanCtrlRight = 116;
constexpr int kScanCtrlEnd = 117;
constexpr int kScanCtrlPgDn = 118;
constexpr int kScanCtrlHome = 119;
constexpr int kScanCtrlPgUp = 132;
constexpr int kScanCtrlUp = 141;
constexpr int kScanCtrlCentre = 143;
constexpr int kScanCtrlDown = 145;
constexpr int kScanCtrlIns = 146;
constexpr int kScanCtrlDel = 147;

constexpr int kScanAltHome = 151;
constexpr int kScanAltUp = 152;
constexpr int kScanAltPgUp = 153;
constexpr int kScanAltLeft = 155;
constexpr int kScanAltRight = 157;
constexpr int kScanAltEnd = 159;
constexpr int kScanAltDown = 160;
constexpr int kScanAltPgDn = 161;
constexpr int kScanAltIns = 162;
constexpr int kScanAltDel = 163;

// Alt with the top row: 1-9 run on from Alt+1, then 0, - and =.
constexpr int kScanAlt1 = 120;
constexpr int kScanAlt0 = 129;
constexpr int kScanAltMinus = 130;
constexpr int kScanAltEquals = 131;

// F11 and F12, by modifier.
constexpr int kScanF11 = 133;
constexpr int kScanF12 = 134;
constexpr int kScanShiftF11 = 135;
constexpr int kScanShiftF12 = 136;
constexpr int kScanCtrlF11 = 137;
constexpr int kScanCtrlF12 = 138;
constexpr int kScanAltF11 = 139;
constexpr int kScanAltF12 = 140;

// The key text of the extended key with that scan code.
inline std::string extended_key(int scan_code) {
  std::string key(1, '\0');
  key += static_cast<char>(scan_code);
  return key;
}

// The scan code of an extended key text; 0 for any other text.
inline int scan_code(const std::string& key) {
  return key.size() == 2 && key[0] == '\0' ? static_cast<unsigned char>(key[1]) : 0;
}
