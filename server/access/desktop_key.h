// The desktop key: how the desktop programs of this machine's site group
// change the site through its administration forms.
//
// At every start the server makes a new random key and writes it to
// <program folder>var/desktop.key with the mode its folder allows
// (common/files/private_mode.h): 0640 in a set-group-ID var/ (the packaged
// install, group quillhaven), 0600 otherwise. Whoever may read the file is
// trusted with the site as its administrator; nobody else learns the key.
// It is presented as the password of HTTP Basic with an empty user name, and
// counts only on a connection from this machine's loopback address, so it
// never travels over a network. A new start makes the old key worthless.
#pragma once

#include <string>

namespace qh {

struct Request;

// The key file's name within the program folder.
inline constexpr char kDesktopKeyFile[] = "var/desktop.key";

// Makes a new key, keeps it for IsDesktopKey and writes it (a new file renamed
// over the old one). Returns an error line, empty when the key was written;
// without the file the desktop programs cannot change the site, the server
// itself runs on.
std::string RenewDesktopKey(const std::string& program_folder);

// True when the request carries this run's key from a loopback address.
bool IsDesktopKey(const Request& request);

}  // namespace qh
