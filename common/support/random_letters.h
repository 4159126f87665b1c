// A word drawn as a row of large, randomly coloured and placed letters.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qh {

// Returns a number from 0 to bound - 1, each equally likely.
using RandomDraw = std::function<int(int bound)>;
// The process's own generator as a RandomDraw.
int ProcessRandomDraw(int bound);

// The lower-cased text as a one-row table, one cell per character (a UTF-8
// sequence counts as one character). Letters are inserted as given: callers
// pass language texts, not visitor text.
std::string RandomLetters(std::string_view text, const RandomDraw& draw);
// The same with the process's own generator.
std::string RandomLetters(std::string_view text);

}  // namespace qh
