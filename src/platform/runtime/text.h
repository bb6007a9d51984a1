// Text operations of the run-time: byte strings in code page 437.
#pragma once
#include <string>
#include <string_view>

std::string ucase(const std::string& s);            // a-z become A-Z, nothing else changes
// Equal but for the case of the letters a-z (as ucase sees them).
bool same_in_any_case(std::string_view a, std::string_view b);
// Leading and trailing blanks removed (any of the characters of blanks).
std::string trim(const std::string& s, const char* blanks = " ");
std::string spaces(int n);                          // a run of n blanks
// Characters of s from position start (1-based) on, at most len of them.
// A negative length raises error 5 and leaves dest untouched.
void mid(std::string& dest, const std::string& s, int start, int len);
std::string left(const std::string& s, int len);   // first len characters (len < 0 raises 5, gives "")
// Position (1-based) of needle in s at or after start; 0 when absent.
int instr(int start, const std::string& s, const std::string& needle);
// Unsigned byte comparison: <0, 0, >0; a shorter prefix sorts first.
int compare_bytes(const std::string& a, const std::string& b);
std::string chr(int code);
