// Time of day and date as text: "HH:MM:SS" and "MM-DD-YYYY".
#pragma once
#include <ctime>
#include <string>

std::string time_text();
std::string date_text();
void clock_fix(std::time_t when);  // tests: a fixed clock (local time of when)
void clock_release();
