/*
 * Renders text as an HTML table row of large letters, each cell placed and coloured at random.
 * RandomLetters lower-cases the text and walks it one UTF-8 sequence at a time. For each
 * character, CellStart picks an alignment, Letter builds the coloured font markup, and one more
 * draw may add a trailing space. The draw is passed in, so tests can fix every choice.
 */
#include "common/support/random_letters.h"

#include <array>
#include <random>

#include "common/records/records.h"

namespace qh {

namespace {

// Ten entries, of which only the first nine are ever drawn.
constexpr std::array<std::string_view, 10> kLetterColours = {
    "yellow", "#ff7f00", "yellow", "red", "blue", "#00ff00", "#9932cd", "yellow", "red", "blue"};

std::string CellStart(const RandomDraw& draw) {
  // There are two separate draws: bottom has a 1 in 10 chance, and top has 1 in 10 of the rest.
  if (draw(10) == 9) return "<td valign=\"bottom\">";
  return draw(10) == 9 ? "<td valign=\"top\">" : "<td>";
}

std::string Letter(std::string_view character, const RandomDraw& draw) {
  if (character == " ") return "&nbsp";
  std::string out = "<font bgcolor = \"white\" face=\"Comic Sans MS,verdana\" size = \"6\" color=\"";
  out += kLetterColours[draw(9)];
  out += "\"><B>";
  out += character;
  out += "</B>";
  return out;
}

// Length of the UTF-8 sequence that starts at text[i] (1 for a stray byte).
size_t CharacterLength(std::string_view text, size_t i) {
  size_t n = 1;
  while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
  return n;
}

}  // namespace

int ProcessRandomDraw(int bound) {
  thread_local std::mt19937 generator{std::random_device{}()};
  return std::uniform_int_distribution<int>(0, bound - 1)(generator);
}

std::string RandomLetters(std::string_view text, const RandomDraw& draw) {
  const std::string lower = AsciiLower(text);
  std::string out = "<table cellspace=\"0\" cellpadding=\"0\" ><tr height = \"70\">";
  for (size_t i = 0; i < lower.size();) {
    const size_t length = CharacterLength(lower, i);
    out += CellStart(draw);
    out += Letter(std::string_view(lower).substr(i, length), draw);
    if (draw(10) > 8) out += ' ';
    out += "</td>";
    i += length;
  }
  out += "</tr></table>";
  return out;
}

std::string RandomLetters(std::string_view text) {
  return RandomLetters(text, ProcessRandomDraw);
}

}  // namespace qh
