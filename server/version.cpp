/*
 * Supplies the fixed version text of the build.
 */
#include "server/version.h"

namespace qh {

const char* ProgramVersion() { return "0.1.0"; }

}  // namespace qh
