// Reading FTP command lines from the control connection.
//
// Security: a line is bounded (a client that sends endless bytes without a
// line end is cut off, not buffered without end), Telnet control sequences
// (IAC ...) are removed so that a client's interrupt before ABOR does not
// become part of the verb, and a NUL never reaches a command: the line is
// refused whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qh::ftp {

// One command: the verb in upper case and the argument after the first space,
// exactly as sent.
struct CommandLine {
  std::string verb;
  std::string argument;
};

enum class LineStatus { Line, NeedMore, TooLong };

class CommandLineReader {
 public:
  explicit CommandLineReader(std::size_t max_line) : max_line_(max_line) {}
  void Feed(const char* data, std::size_t size) { pending_.append(data, size); }
  // Takes the next whole line (CR LF or LF), its end and Telnet sequences removed.
  LineStatus Next(std::string& line);
  bool HasPending() const { return !pending_.empty(); }

 private:
  std::size_t max_line_;  // bytes of one line, its end included
  std::string pending_;   // received bytes not yet taken as lines
};

// Removes Telnet IAC sequences; "IAC IAC" stands for one 0xFF byte.
std::string StripTelnet(std::string_view line);
// Splits a line into verb and argument; a line with a NUL gives an empty verb.
CommandLine ParseCommandLine(std::string_view line);

}  // namespace qh::ftp
