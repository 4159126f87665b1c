// /cmd/publish: turns a folder of this machine into a new virtual folder record,
// or says in a small page why it cannot.
#pragma once

#include <string>
#include <string_view>

#include "server/http/reply.h"

namespace qh {

// What the given path turned out to be.
enum class PublishTarget { NoPath, Folder, File, Missing };

// Classifies the query's path. A path that a record cannot hold (it holds `{`,
// `}`, CR, LF or NUL) is never published and counts as missing.
PublishTarget ClassifyPublishPath(const std::string& path);

// The new folder's name: the text after the path's last separator ('/' or '\'),
// empty for a path that ends in one.
std::string PublishedFolderName(std::string_view path);

// The record appended to the virtual folder list for a folder that exists:
// {virtual=name}{directory=path}{groups=}{users=}{default=allow}{type=ftype}.
// An ftype that a record cannot hold is dropped (the type stays empty).
std::string PublishRecord(std::string_view path, std::string_view ftype);

// The address the forms editor's record form is shown under for the new record.
std::string PublishFormPath(std::string_view folder_name);

// The "Windows Publisher" page for a path that is not a folder, as a reply
// (HTML with the no-cache lines) that says why. The path comes from the
// request and is HTML-escaped in the page.
Reply PublisherReply(PublishTarget target, std::string_view path, std::string_view font,
                     std::string_view bgcolor);

}  // namespace qh
