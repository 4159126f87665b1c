// A ZIP archive made while it is sent: entries come one at a time from a
// source, their data is read and packed a piece at a time, and the central
// directory follows the last one. What it holds at once is one piece of data,
// the deflater's state and one directory record per entry (name, sizes,
// checksum), never a file's contents.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "server/http/reply.h"
#include "server/http/reply_stream.h"
#include "server/zip/zip_format.h"

namespace qh::zip {

// One entry to pack: an open file (read from offset 0 up to size), or a folder.
struct SourceEntry {
  std::string name;  // relative, '/'-separated; a folder's without its closing '/'
  bool folder = false;
  FileHandle file;
  std::uint64_t size = 0;
  std::time_t modified = 0;
  bool deflate = false;  // packed with deflate, else stored as it is
};

class EntrySource {
 public:
  virtual ~EntrySource() = default;
  // The next entry, or false when there are no more.
  virtual bool Next(SourceEntry& entry) = 0;
};

class ZipStream : public ReplyStream {
 public:
  explicit ZipStream(std::unique_ptr<EntrySource> source);
  ~ZipStream() override;
  ZipStream(const ZipStream&) = delete;
  ZipStream& operator=(const ZipStream&) = delete;

  std::ptrdiff_t Fill(char* room, std::size_t size) override;

 private:
  enum class Phase { kNextEntry, kData, kDirectory, kEnd };
  enum class Step { kMore, kDone, kFailed };

  // Appends the archive's next bytes to pending_.
  Step Produce();
  void StartEntry(SourceEntry entry);
  Step PackData();
  bool DeflatePiece(const char* data, std::size_t size, bool last);
  void EndEntry();
  void AppendDirectoryPart();
  void Append(const std::string& bytes);

  std::unique_ptr<EntrySource> source_;
  Phase phase_ = Phase::kNextEntry;
  std::string pending_;  // bytes made and not yet handed out
  std::size_t pending_sent_ = 0;
  std::uint64_t written_ = 0;  // archive bytes made so far: the next record's offset

  SourceEntry current_;
  EntryRecord record_;
  std::uint64_t read_ = 0;  // of current_'s data
  std::string input_;       // one piece of a deflated entry's data
  z_stream deflater_{};
  bool deflater_ready_ = false;

  std::vector<EntryRecord> directory_;
  std::size_t directory_written_ = 0;
  std::uint64_t directory_offset_ = 0;
};

}  // namespace qh::zip
