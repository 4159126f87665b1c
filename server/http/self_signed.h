// A self-signed certificate for a server that has none of its own.
#pragma once

#include <string>
#include <vector>

namespace qh {

// The names a self-signed certificate is made for: localhost, 127.0.0.1, ::1,
// this machine's host name and the extra names given (the dynamic host name),
// each kept only when it is a plain host name.
std::vector<std::string> SelfSignedNames(const std::vector<std::string>& extra);

// Makes a P-256 key and a certificate signed with it, valid for the names, and
// writes them to key_file (mode 0600, written first) and cert_file. False, with
// why, when either cannot be made or written.
bool MakeSelfSignedPair(const std::string& cert_file, const std::string& key_file,
                        const std::vector<std::string>& names, std::string* why);

// Uses the pair when both files are there, else makes a new one.
bool EnsureSelfSignedPair(const std::string& cert_file, const std::string& key_file,
                          const std::vector<std::string>& names, std::string* why);

}  // namespace qh
