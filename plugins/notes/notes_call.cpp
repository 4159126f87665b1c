/*
 * Keeps one process-wide NotesClock that Draw and NowText consult, so a test replacing its now or
 * draw fixes every stamp and chance the handlers see.
 */
#include "plugins/notes/notes_call.h"

#include <random>

namespace qh::notes {

NotesClock& Clock() {
  static NotesClock clock;
  return clock;
}

int Draw(int bound) {
  if (bound <= 1) return 0;
  if (Clock().draw) return Clock().draw(bound);
  static std::mt19937 generator{std::random_device{}()};
  return std::uniform_int_distribution<int>(0, bound - 1)(generator);
}

std::string NowText(const char* format) {
  const std::time_t now = Clock().now();
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  const size_t n = std::strftime(text, sizeof text, format, &local);
  return std::string(text, n);
}

}  // namespace qh::notes
