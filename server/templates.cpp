/*
 * Copies the template file at path into out unchanged; false when reading fails.
 */
#include "server/templates.h"

#include "common/record_file.h"

namespace qh {

bool RenderTemplate(TServer& server, THttpConnection& request, const std::string& path,
                    std::string& out) {
  return ReadWholeFile(path, out);
}

}  // namespace qh
