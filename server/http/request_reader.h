// Reading a request: the request line, the header lines and the credentials.
#pragma once

#include <string>
#include <string_view>

#include "server/http/request.h"

namespace qh {

// Starts a new request (keeping the peer address) and reads method, path,
// query and version.
void ReadRequestLine(Request& request, std::string_view line);
// Stores one non-empty header line.
void ReadHeaderLine(Request& request, std::string_view line);
// A control byte other than a tab: a CR inside a line among them. Lines that
// hold one are refused, so that no other reader of the bytes splits them elsewhere.
bool HoldsControlByte(std::string_view line);
// Decodes Base64, skipping characters outside the alphabet.
std::string DecodeBase64(std::string_view text);

}  // namespace qh
