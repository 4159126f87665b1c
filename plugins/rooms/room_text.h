// Texts of the chat pages: arguments from the query or the posted form, and
// the conversions that keep visitor text out of markup, scripts and records.
#pragma once

#include <string>
#include <string_view>

namespace qh::rooms {

// The value of the first pair of a query or form body whose name starts with
// name (ASCII case ignored), decoded ('+' a blank, %XX a byte); "" when none.
std::string Argument(std::string_view query, std::string_view name);

// The text without '{', '}', CR, LF and NUL, so that it cannot end a field or
// a record when it is stored.
std::string RecordSafe(std::string_view text);

// A typed chat line as stored and shown: HTML-escaped, braces as character
// references, line breaks as blanks. It is then plain text in the page and
// one field in the chat log.
std::string ChatText(std::string_view typed);

// The JavaScript statement that writes one line of markup into the visible
// frame: \ ' and " escaped, and "</script" broken up so that the line cannot
// end the script block that holds it.
std::string ChatScriptLine(std::string_view markup);

// Room names become file names and parts of addresses, so a new room's name is
// 1 to 40 ASCII letters, digits, '-' or '_'.
bool IsPlainRoomName(std::string_view name);
// True when a stored room name can name its chat log: not empty, no '/', '\'
// or NUL, and not "." or "..". Rooms written by hand may hold blanks.
bool IsSafeFileName(std::string_view name);

// A room name as part of an address inside markup, mostly as a query value
// ("+" is written as %2B, since a query reads "+" as a blank).
std::string RoomAddress(std::string_view name);

// The complete answer of a generated page: status line, header lines, body.
std::string PageAnswer(std::string_view version, std::string_view page,
                       std::string_view status = "200 OK");

}  // namespace qh::rooms
