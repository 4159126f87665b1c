/*
 * Checks each line of the settings file and gathers every problem rather than stopping at the
 * first. Blank lines are skipped. Other lines must parse as {key=value} fields and name a record
 * with {const=...}, and each record may appear once. serverconf and ftpserverconf then have their
 * ports and bind address checked. SyntaxProblem leaves the line number at 0 and CheckSettingsLines
 * fills it in. DescribeSettingsProblems turns the list into text for the owner.
 */
#include "server/settings/settings_check.h"

#include <map>
#include <optional>

#include "server/settings/local_address.h"

namespace qh {

namespace {

// Only spaces and tabs count as blank.
constexpr std::string_view kBlank = " \t";

std::string_view Trimmed(std::string_view line) {
  const size_t first = line.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  // find_last_not_of cannot return npos here, since at least one character at first is not blank.
  return line.substr(first, line.find_last_not_of(kBlank) - first + 1);
}

// The key of the field that starts at pos (after its '{'), for naming it.
std::string KeyAt(std::string_view line, size_t pos) {
  // A key ends at the first '=', '{' or '}', or at the end of the line; at pos 1 in "{port=80}" it
  // is "port".
  const size_t end = line.find_first_of("={}", pos);
  return std::string(line.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
}

// Why the line is not a run of {key=value} fields; nothing when it is one.
std::optional<SettingsProblem> SyntaxProblem(std::string_view line) {
  // Trace of "{a=1}{b=2}": key "a", '=' at 2, '}' at 4, pos 5; key "b", '}' at 9, pos 10 reaches
  // the end, so there is no problem.
  size_t pos = 0;
  while (pos < line.size()) {
    // Text outside a field is named by the text up to the next delimiter.
    if (line[pos] != '{') {
      const std::string where = pos == 0 ? "the line does not begin with '{'"
                                         : "text between two fields";
      return SettingsProblem{0, KeyAt(line, pos), where + ": is a '{' missing?"};
    }
    const std::string key = KeyAt(line, pos + 1);
    const size_t equals = pos + 1 + key.size();
    // Catches "{=x}", "{}" and a key that runs to the end of the line without an '='.
    if (key.empty() || equals >= line.size() || line[equals] != '=')
      return SettingsProblem{0, key.empty() ? "?" : key, "a field must read {name=value}"};
    // A value may hold '=' but not '{' or '}'; a '{' before any '}' means this field was never
    // closed.
    const size_t close = line.find_first_of("{}", equals + 1);
    if (close == std::string_view::npos || line[close] == '{')
      return SettingsProblem{0, key, "the field is not closed: is a '}' missing?"};
    pos = close + 1;
  }
  return std::nullopt;
}

// A port field: digits only, up to 65535; 0 (when allowed) lets the system choose.
std::optional<std::string> PortProblem(const std::string& value, bool zero_allowed) {
  const std::string expected = zero_allowed ? "a number from 0 (any free port) to 65535"
                                            : "a number from 1 to 65535";
  // At most five digits, so stol cannot overflow; "99999" passes this test and fails the range
  // test below.
  bool digits = !value.empty() && value.size() <= 5;
  for (char c : value) digits = digits && c >= '0' && c <= '9';
  if (!digits) return "'" + value + "' is not a port: a port is " + expected;
  // Leading zeros are accepted: "00080" reads as 80.
  const long number = std::stol(value);
  if (number > 65535 || (number == 0 && !zero_allowed))
    return value + " is outside the ports: a port is " + expected;
  return std::nullopt;
}

void CheckPort(const std::string& record, const char* key, bool zero_allowed, size_t line,
               std::vector<SettingsProblem>& problems) {
  // A field that is absent is not reported; only one that is present is checked.
  if (FindText(record, std::string("{") + key + "=") == std::string::npos) return;
  if (auto why = PortProblem(GetField(record, key), zero_allowed)) problems.push_back({line, key, *why});
}

void CheckAddress(const std::string& record, size_t line, std::vector<SettingsProblem>& problems) {
  const std::string address = GetField(record, "bindip");
  // Unlike the ports, the address is checked whether or not bindip is present.
  if (auto why = AddressProblem(address)) problems.push_back({line, "bindip", "'" + address + "' " + *why});
}

// The fields a listener is opened with.
void CheckListenerFields(const std::string& record, const std::string& name, size_t line,
                         std::vector<SettingsProblem>& problems) {
  if (name == "serverconf") {
    CheckPort(record, "bindport", true, line, problems);
    const std::string https = GetField(record, "httpsport");
    // An empty or "0" https port is skipped; any other value must be a port from 1 up.
    if (!https.empty() && https != "0") CheckPort(record, "httpsport", false, line, problems);
    CheckAddress(record, line, problems);
  } else if (name == "ftpserverconf") {
    CheckPort(record, "bindport", true, line, problems);
    CheckAddress(record, line, problems);
  }
}

}  // namespace

std::vector<SettingsProblem> CheckSettingsLines(const RecordTable& lines) {
  std::vector<SettingsProblem> problems;
  // Maps each lowercased record name to the line it first appears on.
  std::map<std::string, size_t> first_line_of;
  for (size_t i = 0; i < lines.size(); ++i) {
    const size_t number = i + 1;
    const std::string_view line = Trimmed(lines[i]);
    if (line.empty()) continue;
    if (auto problem = SyntaxProblem(line)) {
      problem->line = number;
      problems.push_back(*problem);
      continue;
    }
    const std::string record(line);
    // Lowercased, so "ServerConf" and "serverconf" count as the same record and match the names
    // CheckListenerFields compares against.
    const std::string name = AsciiLower(GetField(record, "const"));
    if (name.empty()) {
      problems.push_back({number, "const", "a line without {const=...} is not a settings record"});
      continue;
    }
    // emplace never overwrites, so on a duplicate first->second still gives the earlier line.
    auto [first, inserted] = first_line_of.emplace(name, number);
    if (!inserted) {
      problems.push_back({number, "const", "a second " + name + " record (the first is on line " +
                                               std::to_string(first->second) + ")"});
      // A duplicate record's listener fields are not checked.
      continue;
    }
    CheckListenerFields(record, name, number, problems);
  }
  return problems;
}

// Problems are joined by '\n' with no trailing newline; an empty list gives an empty string.
std::string DescribeSettingsProblems(const std::string& file, const std::vector<SettingsProblem>& problems) {
  std::string text;
  for (const SettingsProblem& p : problems) {
    if (!text.empty()) text += '\n';
    text += file + " line " + std::to_string(p.line) + ", field " + p.field + ": " + p.text;
  }
  return text;
}

}  // namespace qh
