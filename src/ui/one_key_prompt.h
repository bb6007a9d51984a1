// The one-key loop shared by the main menu, the drive and size prompts and
// the confirmation dialogs.
#pragma once
#include <string>
#include <vector>

struct OneKeyPrompt {
  int row, col;                    // the answer cell
  std::vector<int> ignored_codes;  // second bytes of ignored extended keys
  std::string ignored_chars;       // ignored single characters
  bool erase_in_black;             // a refused echo is erased in colour 0 on 0 (else as it stands)
  bool (*accepts)(const std::string& key);  // judges a key text from a blank upward
};

// The ignored extended keys of every one-key prompt: F1-F10, the cursor
// and editing block (Del excepted) and F12.
std::vector<int> common_ignored_codes();
// Runs the loop until a key is accepted; returns that key text, upper-cased.
std::string run_one_key_prompt(const OneKeyPrompt& prompt);
