#include "server/http/content_types.h"

#include "common/files/app_path.h"
#include "common/records/records.h"

namespace qh {

namespace {

enum class Test { Is, OccursIn };

struct Row {
  Test test;
  std::string_view texts[3];  // "is" compares with each; "occurs in" searches the first
  const char* type;
};

// "Occurs in" is a case-sensitive substring test of the extension inside the
// listed text, so a short extension such as "g" or "C" matches several rows.
constexpr Row kRows[] = {
    {Test::Is, {"htt", "htm", "html"}, "text/html"},
    {Test::Is, {"gif"}, "image/gif"},
    {Test::Is, {"bmp"}, "image/bmp"},
    {Test::Is, {"jpg", "jpeg", "jpe"}, "image/jpeg"},
    {Test::Is, {"txt"}, "text/plain"},
    {Test::OccursIn, {".xl"}, "application/excel"},
    {Test::OccursIn, {".w6w.doc"}, "application/word"},
    {Test::OccursIn, {".zip.gzip.gz"}, "application/x-gzip"},
    {Test::OccursIn, {".ai.ps.ps.eps"}, "application/postscript"},
    {Test::OccursIn, {".dir.dcr.dxr"}, "application/x-director"},
    {Test::OccursIn, {"au.snd"}, "audio/basic"},
    {Test::OccursIn, {".aif.aiff.aifc"}, "audio/x-aiff"},
    {Test::OccursIn, {".ra.ram"}, "audio/x-pn-realaudio"},
    {Test::OccursIn, {".rpm"}, "audio/x-pn-realaudio-plugin"},
    {Test::OccursIn, {".wav"}, "audio/x-wav"},
    {Test::OccursIn, {".pict"}, "image/pict"},
    {Test::OccursIn, {".tiff"}, "image/tiff"},
    {Test::OccursIn, {"txt.g.h.C.cc.hh.m.f90"}, "text/plain"},
    {Test::OccursIn, {"mpeg.mpg.mpe"}, "video/mpeg"},
    {Test::OccursIn, {"qt, mov"}, "video/quicktime"},
    {Test::OccursIn, {"avi"}, "video/msvideo"},
    {Test::Is, {"wml"}, "text/vnd.wap.wml"},
    {Test::Is, {"mp3"}, "audio/mp3"},
    // Types of the web's own files, after every row above so that none of
    // those answers changes. Browsers refuse a style sheet or script sent as
    // application/binary (in standards mode, or when told not to sniff), and
    // fonts, media and pictures need their type to be used as such.
    {Test::Is, {"css"}, "text/css"},
    {Test::Is, {"js", "mjs"}, "text/javascript"},
    {Test::Is, {"json"}, "application/json"},
    {Test::Is, {"svg"}, "image/svg+xml"},
    {Test::Is, {"png"}, "image/png"},
    {Test::Is, {"webp"}, "image/webp"},
    {Test::Is, {"avif"}, "image/avif"},
    {Test::Is, {"heic", "heif"}, "image/heif"},
    {Test::Is, {"ico"}, "image/x-icon"},
    {Test::Is, {"woff"}, "font/woff"},
    {Test::Is, {"woff2"}, "font/woff2"},
    {Test::Is, {"mp4", "m4v"}, "video/mp4"},
    {Test::Is, {"webm"}, "video/webm"},
    {Test::Is, {"ogg", "oga", "opus"}, "audio/ogg"},
    {Test::Is, {"m4a"}, "audio/mp4"},
    {Test::Is, {"flac"}, "audio/flac"},
};

bool Matches(const Row& row, std::string_view ext) {
  if (row.test == Test::OccursIn)
    return !ext.empty() && row.texts[0].find(ext) != std::string_view::npos;
  for (std::string_view text : row.texts)
    if (!text.empty() && text == ext) return true;
  return false;
}

// Raster pictures only: image/svg+xml is a document with scripts.
constexpr std::string_view kPassiveTypes[] = {
    "image/gif", "image/jpeg", "image/png",  "image/bmp",  "image/webp",
    "image/x-icon", "image/tiff", "image/pict", "image/avif", "image/heif", "text/plain",
};
constexpr std::string_view kPassiveFamilies[] = {"audio/", "video/", "font/"};

}  // namespace

bool IsPassiveContentType(std::string_view content_type) {
  const std::string type = AsciiLower(content_type.substr(0, content_type.find(';')));
  for (std::string_view passive : kPassiveTypes)
    if (type == passive) return true;
  for (std::string_view family : kPassiveFamilies)
    if (type.rfind(family, 0) == 0) return true;
  return false;
}

const char* ContentTypeFor(std::string_view file_name) {
  std::string ext = AsciiLower(ExtractFileExt(file_name));
  if (ext.size() > 1) ext.erase(0, 1);
  for (const Row& row : kRows)
    if (Matches(row, ext)) return row.type;
  return "application/binary";
}

}  // namespace qh
