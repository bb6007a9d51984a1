// A line of a program's output that stopped without its line end: is it
// a question waiting for an answer?
#pragma once
#include <string>
#include <vector>

// Whether output that stopped with this text after its last line end is a
// question waiting for its answer; settled: nothing more came meanwhile;
// known: the words the program's own questions hold (or none).
bool is_question_line(const std::string& tail, bool settled, const std::vector<std::string>* known);
