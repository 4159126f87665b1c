#pragma once

namespace qh {

// The version text of this build, shown by the status page and the templates.
const char* ProgramVersion();

}  // namespace qh
