/*
 * CommandLineReader holds bytes fed from the control connection in pending_, and Next cuts off one
 * line at its LF, drops a CR just before it, removes Telnet sequences with StripTelnet and erases
 * the consumed bytes. ParseCommandLine then splits that text into verb and argument.
 */
#include "server/ftp/command_line.h"

#include "common/records/records.h"

namespace qh::ftp {

namespace {

constexpr unsigned char kIac = 255;
constexpr unsigned char kWill = 251, kDont = 254;  // WILL, WONT, DO, DONT carry an option byte

}  // namespace

LineStatus CommandLineReader::Next(std::string& line) {
  size_t lf = pending_.find('\n');
  // With no LF yet, a buffer already at max_line_ bytes can never yield a line that fits, so it is
  // refused instead of waiting.
  if (lf == std::string::npos) return pending_.size() >= max_line_ ? LineStatus::TooLong : LineStatus::NeedMore;
  if (lf + 1 > max_line_) return LineStatus::TooLong;
  size_t end = (lf > 0 && pending_[lf - 1] == '\r') ? lf - 1 : lf;
  line = StripTelnet(std::string_view(pending_).substr(0, end));
  pending_.erase(0, lf + 1);
  return LineStatus::Line;
}

std::string StripTelnet(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c != kIac) {
      out += line[i];
      continue;
    }
    // A lone IAC at the very end is dropped.
    if (i + 1 >= line.size()) break;
    const auto code = static_cast<unsigned char>(line[i + 1]);
    if (code == kIac) {
      out += line[i];
      ++i;
    } else {
      // Skips two bytes after IAC for WILL to DONT, since they carry an option byte, and one for
      // any other code.
      i += (code >= kWill && code <= kDont) ? 2 : 1;
    }
  }
  return out;
}

CommandLine ParseCommandLine(std::string_view line) {
  if (line.find('\0') != std::string_view::npos) return {};
  size_t space = line.find(' ');
  CommandLine command;
  command.verb = AsciiUpper(line.substr(0, space));
  if (space != std::string_view::npos) command.argument = std::string(line.substr(space + 1));
  return command;
}

}  // namespace qh::ftp
