/*
 * Builds a ZIP archive lazily, as the reply reads it: Fill hands out the bytes in pending_ and,
 * once they are gone, calls Produce, which moves a phase machine from next entry to data pieces,
 * then to central directory parts, then to the end. Each entry gets a local header, its data in
 * pieces of up to 64 KiB (stored, or raw-deflated through one reused deflater), and a data
 * descriptor with the CRC and sizes. Its record is then kept for the central directory. Every byte
 * passes through Append, so written_ gives the offset of each header and of the directory.
 */
#include "server/zip/zip_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qh::zip {

namespace {

// A file's data is read in pieces of this size.
constexpr std::size_t kReadPiece = 65536;
// Central directory records made per turn.
constexpr std::size_t kDirectoryPart = 256;

}  // namespace

ZipStream::ZipStream(std::unique_ptr<EntrySource> source) : source_(std::move(source)) {}

ZipStream::~ZipStream() {
  if (deflater_ready_) deflateEnd(&deflater_);
}

// Returns the bytes copied into room: fewer than size only when the archive ended, 0 once it is
// over, or -1 when a read or deflate fails.
std::ptrdiff_t ZipStream::Fill(char* room, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    if (pending_sent_ < pending_.size()) {
      const std::size_t take = std::min(size - filled, pending_.size() - pending_sent_);
      std::memcpy(room + filled, pending_.data() + pending_sent_, take);
      pending_sent_ += take;
      filled += take;
      continue;
    }
    // pending_ is cleared only after all of it was handed out, so each Produce call appends to an
    // empty buffer.
    pending_.clear();
    pending_sent_ = 0;
    const Step step = Produce();
    if (step == Step::kFailed) return -1;
    if (step == Step::kDone) break;
  }
  return static_cast<std::ptrdiff_t>(filled);
}

void ZipStream::Append(const std::string& bytes) {
  pending_.append(bytes);
  written_ += bytes.size();
}

ZipStream::Step ZipStream::Produce() {
  switch (phase_) {
    case Phase::kNextEntry: {
      SourceEntry entry;
      if (source_->Next(entry)) {
        StartEntry(std::move(entry));
      } else {
        // The central directory starts right after the last entry's descriptor, so it begins at
        // the current written_.
        source_.reset();
        directory_offset_ = written_;
        phase_ = Phase::kDirectory;
      }
      return Step::kMore;
    }
    case Phase::kData: return PackData();
    case Phase::kDirectory: AppendDirectoryPart(); return Step::kMore;
    case Phase::kEnd: return Step::kDone;
  }
  // Reached only for a phase value outside the enum.
  return Step::kFailed;
}

void ZipStream::StartEntry(SourceEntry entry) {
  current_ = std::move(entry);
  record_ = EntryRecord{};
  // Folders get the closing '/' and are never deflated, having no data.
  record_.name = current_.folder ? current_.name + "/" : current_.name;
  record_.method = current_.deflate && !current_.folder ? Method::kDeflated : Method::kStored;
  DosTime(current_.modified, record_.dos_time, record_.dos_date);
  // Decided from the declared size before any data is read, because the local header is written
  // first.
  record_.zip64 = NeedsZip64(current_.size);
  record_.offset = written_;
  // crc32 with no data returns the starting CRC value that crc32_z later extends.
  record_.crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
  read_ = 0;
  std::string header;
  AppendLocalHeader(header, record_);
  Append(header);
  if (record_.method == Method::kDeflated) {
    // One deflater serves every entry: reset between entries, created on the first deflated one;
    // -MAX_WBITS makes raw deflate data with no zlib header.
    if (deflater_ready_)
      deflateReset(&deflater_);
    else
      deflater_ready_ = deflateInit2(&deflater_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                                     Z_DEFAULT_STRATEGY) == Z_OK;
    // Without a deflater (no memory) the entry is stored instead.
    if (!deflater_ready_) record_.method = Method::kStored;
  }
  phase_ = Phase::kData;
}

// One piece of the entry's data; a file that shrank while it was read cannot
// give the size its header promised in the directory to come, so the archive
// ends there, cut short.
ZipStream::Step ZipStream::PackData() {
  const bool deflated = record_.method == Method::kDeflated;
  // A folder, or an empty file, wants 0 bytes, so the read loop is skipped and the entry ends on
  // this first call; a 150000-byte file is read as 65536, 65536 and 18928 bytes.
  const std::uint64_t left = current_.folder ? 0 : current_.size - read_;
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kReadPiece));
  input_.resize(want);
  std::size_t got = 0;
  while (got < want) {
    const ssize_t n = ::pread(current_.file.get(), input_.data() + got, want - got,
                              static_cast<off_t>(read_ + got));
    if (n < 0 && errno == EINTR) continue;
    // pread returning 0 means the file ended before its declared size.
    if (n <= 0) return Step::kFailed;
    got += static_cast<std::size_t>(n);
  }
  read_ += want;
  record_.crc = static_cast<std::uint32_t>(
      crc32_z(record_.crc, reinterpret_cast<const Bytef*>(input_.data()), want));
  const bool last = read_ == current_.size || current_.folder;
  if (deflated) {
    if (!DeflatePiece(input_.data(), want, last)) return Step::kFailed;
  } else {
    Append(input_);
    record_.compressed += want;
  }
  if (last) EndEntry();
  return Step::kMore;
}

bool ZipStream::DeflatePiece(const char* data, std::size_t size, bool last) {
  deflater_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  deflater_.avail_in = static_cast<uInt>(size);
  std::string out;
  char room[16384];
  for (;;) {
    deflater_.next_out = reinterpret_cast<Bytef*>(room);
    deflater_.avail_out = sizeof room;
    const int result = deflate(&deflater_, last ? Z_FINISH : Z_NO_FLUSH);
    if (result == Z_STREAM_ERROR) return false;
    out.append(room, sizeof room - deflater_.avail_out);
    // With Z_FINISH the loop runs until the stream ends; otherwise until all input is taken and
    // deflate left room in its buffer, since a full buffer may mean more output is waiting.
    if (last ? result == Z_STREAM_END : deflater_.avail_in == 0 && deflater_.avail_out != 0) break;
  }
  record_.compressed += out.size();
  Append(out);
  return true;
}

void ZipStream::EndEntry() {
  // The uncompressed size is the declared one, which the reads above have just matched.
  record_.size = current_.folder ? 0 : current_.size;
  std::string descriptor;
  AppendDataDescriptor(descriptor, record_);
  Append(descriptor);
  current_ = SourceEntry{};
  directory_.push_back(std::move(record_));
  phase_ = Phase::kNextEntry;
}

void ZipStream::AppendDirectoryPart() {
  std::string part;
  // At most 256 records per turn keep pending_ small: 600 entries take turns of 256, 256 and 88,
  // and the end record comes with the third.
  const std::size_t end = std::min(directory_.size(), directory_written_ + kDirectoryPart);
  for (; directory_written_ < end; ++directory_written_)
    AppendCentralHeader(part, directory_[directory_written_]);
  if (directory_written_ == directory_.size()) {
    // part.size() is taken before the end record is added, so the directory size counts only the
    // central headers made in this turn and in earlier turns.
    AppendEnd(part, directory_.size(), written_ + part.size() - directory_offset_, directory_offset_);
    // Swapping with an empty vector frees the records' memory, not only their contents.
    std::vector<EntryRecord>().swap(directory_);
    phase_ = Phase::kEnd;
  }
  Append(part);
}

}  // namespace qh::zip
