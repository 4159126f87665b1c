// The properties of a resource as PROPFIND shows them: the live ones the
// file system gives, and the dead ones clients stored.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "server/dav/dav_bodies.h"
#include "server/dav/dav_locks.h"
#include "server/dav/dav_properties.h"
#include "server/dav/dav_target.h"

namespace qh {

struct DavResource {
  DavTarget target;
  bool collection = true;
  struct stat status {};  // all zero for /dav/ itself
};

// The strong entity tag of a file: its inode, size and time of change.
std::string ETagOf(const struct stat& status);

// True for a property the server keeps itself (a client may not set it).
bool IsLiveProperty(const PropertyName& name);

// One <D:response> of a multistatus for the resource.
std::string PropfindResponse(const DavResource& resource, const PropfindRequest& request,
                             const DeadProperties::Values& dead, const std::vector<DavLock>& locks);

// The <D:activelock> of a lock.
std::string ActiveLockXml(const DavLock& lock);

// A property's element: its name in its namespace around the value (XML).
std::string PropertyXml(const PropertyName& name, std::string_view value);

}  // namespace qh
