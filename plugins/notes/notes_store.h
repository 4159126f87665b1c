// Writing to the message store: counters, message files and uploads. Every
// file is created new (never over an existing one) and carries the unread mark.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qh::notes {

// Advances the folder's counter in _settings.txt ({cnt=N} in its first line)
// and returns the value it had; the folder is created when missing. A counter
// file that cannot be read counts as {cnt=0}. Throws when it cannot be saved.
long long NextMessageNumber(const std::string& folder_path);

// Writes header CR LF body CR LF as X<number>.txt (six digits at least), or,
// when that name is taken, as the first free Z<number + k>.txt, k from 1.
// Returns the file name; throws when no file could be written.
std::string WriteMessage(const std::string& folder_path, const std::string& header,
                         std::string_view body, long long number);

// The name an upload is stored under: the part after the last '/' or '\',
// without control characters and leading dots, blanks turned into '_'; a name
// that reads as a message's (X000002.txt) gets "file_" before it, so that the
// board never reads an upload as a message. Empty when nothing usable is left.
std::string UploadFileName(std::string_view sent_name);

// Stores the bytes under name, or "copy [n] of <name>" for the first free n
// from 1; returns the name used. Throws when nothing could be written.
std::string StoreUpload(const std::string& folder_path, const std::string& name,
                        std::string_view bytes);

// A header field value from outside: braces, CR, LF and NUL taken out, so the
// value can never end its field or start another.
std::string CleanFieldValue(std::string_view value);

}  // namespace qh::notes
