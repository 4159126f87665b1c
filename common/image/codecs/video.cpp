#include "common/image/codecs/codecs.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>

#include "common/image/image_orientation.h"

namespace qh::codecs {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIoBufferSize = 64 * 1024;
constexpr int64_t kWantedMicroseconds = 1000000;  // about one second in
// Packets read after the seek before the search gives up; a second of even
// 240 frames per second, with audio between, takes far fewer.
constexpr int kMaxPackets = 2000;
constexpr const char* kContainers = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm";
constexpr std::array kCodecs = {AV_CODEC_ID_H264, AV_CODEC_ID_HEVC, AV_CODEC_ID_VP8,
                                AV_CODEC_ID_VP9,  AV_CODEC_ID_AV1,  AV_CODEC_ID_MPEG4};

// The file is read through a descriptor of our own, so no FFmpeg protocol ever
// opens a name, and every read checks the time left.
struct Source {
  int fd = -1;
  int64_t size = 0;
  int64_t at = 0;
  Clock::time_point deadline;

  bool TimeIsUp() const { return Clock::now() > deadline; }
};

int ReadSource(void* opaque, uint8_t* buffer, int size) {
  Source& source = *static_cast<Source*>(opaque);
  if (source.TimeIsUp()) return AVERROR_EXIT;
  ssize_t n = 0;
  do n = ::pread(source.fd, buffer, static_cast<size_t>(size), source.at);
  while (n < 0 && errno == EINTR);
  if (n < 0) return AVERROR(EIO);
  if (n == 0) return AVERROR_EOF;
  source.at += n;
  return static_cast<int>(n);
}

int64_t SeekSource(void* opaque, int64_t offset, int whence) {
  Source& source = *static_cast<Source*>(opaque);
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return source.size;
  int64_t to = -1;
  if (whence == SEEK_SET) to = offset;
  else if (whence == SEEK_CUR) to = source.at + offset;
  else if (whence == SEEK_END) to = source.size + offset;
  if (to < 0) return AVERROR(EINVAL);
  source.at = to;
  return to;
}

int Interrupted(void* opaque) { return static_cast<const Source*>(opaque)->TimeIsUp() ? 1 : 0; }

// Which way the frame must turn to stand upright, as an Exif orientation:
// the display matrix states the turn anticlockwise, in degrees.
int OrientationOf(const AVStream* stream) {
  size_t size = 0;
  const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (matrix == nullptr || size < 9 * sizeof(int32_t)) return 1;
  const double turn = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  if (std::isnan(turn)) return 1;
  const long quarters = std::lround(-turn / 90.0);  // quarters clockwise
  switch (((quarters % 4) + 4) % 4) {
    case 1: return 6;
    case 2: return 3;
    case 3: return 8;
    default: return 1;
  }
}

bool KnownCodec(AVCodecID id) {
  for (AVCodecID known : kCodecs)
    if (id == known) return true;
  return false;
}

class VideoReader {
 public:
  explicit VideoReader(const VideoLimits& limits) : limits_(limits) {
    source_.deadline = Clock::now() + limits.time;
  }
  VideoReader(const VideoReader&) = delete;
  VideoReader& operator=(const VideoReader&) = delete;
  ~VideoReader() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&decoder_);
    avformat_close_input(&format_);
    if (io_ != nullptr) av_freep(&io_->buffer);
    avio_context_free(&io_);
    if (source_.fd >= 0) ::close(source_.fd);
  }

  bool Open(const std::string& path) { return OpenFile(path) && OpenContainer() && OpenDecoder(); }
  bool DecodeWantedFrame() { return SeekToWanted() && DecodeUntilWanted(); }
  bool Convert(RgbImage& image) const;
  int Orientation() const { return OrientationOf(format_->streams[stream_]); }

 private:
  bool OpenFile(const std::string& path);
  bool OpenContainer();
  bool OpenDecoder();
  bool SeekToWanted();
  bool DecodeUntilWanted();
  bool TakeFrames();
  bool Fits(int64_t width, int64_t height) const {
    return width > 0 && height > 0 && width * height <= limits_.max_pixels &&
           width * height <= kMaxPicturePixels;
  }

  const VideoLimits& limits_;
  Source source_;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* decoder_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  int stream_ = -1;
  int64_t wanted_ = 0;  // in the stream's time base
  bool have_frame_ = false;
  bool reached_ = false;
};

bool VideoReader::OpenFile(const std::string& path) {
  // Non-blocking open: a FIFO named like a video must not hang the worker.
  source_.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (source_.fd < 0 || ::fstat(source_.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  source_.size = st.st_size;
  return true;
}

bool VideoReader::OpenContainer() {
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (buffer == nullptr) return false;
  io_ = avio_alloc_context(buffer, kIoBufferSize, 0, &source_, ReadSource, nullptr, SeekSource);
  if (io_ == nullptr) {
    av_free(buffer);
    return false;
  }
  format_ = avformat_alloc_context();
  if (format_ == nullptr) return false;
  format_->pb = io_;
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  format_->interrupt_callback = {Interrupted, &source_};
  format_->format_whitelist = av_strdup(kContainers);
  if (avformat_open_input(&format_, nullptr, nullptr, nullptr) < 0) return false;  // frees format_
  stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  return stream_ >= 0;
}

bool VideoReader::OpenDecoder() {
  const AVCodecParameters* parameters = format_->streams[stream_]->codecpar;
  if (!KnownCodec(parameters->codec_id) || !Fits(parameters->width, parameters->height)) return false;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  if (codec == nullptr) return false;
  decoder_ = avcodec_alloc_context3(codec);
  if (decoder_ == nullptr || avcodec_parameters_to_context(decoder_, parameters) < 0) return false;
  // One thread: the pool already runs one video per worker. The decoder
  // refuses frames larger than the limit before it allocates them.
  decoder_->thread_count = 1;
  decoder_->max_pixels = limits_.max_pixels;
  // Frames that no other frame refers to are never shown here: skipping them
  // spares most of the work on the way to the wanted time, and the frame
  // taken is then the first referenced one at or after it.
  decoder_->skip_frame = AVDISCARD_NONREF;
  if (avcodec_open2(decoder_, codec, nullptr) < 0) return false;
  packet_ = av_packet_alloc();
  frame_ = av_frame_alloc();
  return packet_ != nullptr && frame_ != nullptr;
}

bool VideoReader::SeekToWanted() {
  const AVStream* stream = format_->streams[stream_];
  int64_t wanted = kWantedMicroseconds;
  if (format_->duration > 0 && format_->duration < 2 * kWantedMicroseconds) wanted = format_->duration / 2;
  wanted_ = av_rescale_q(wanted, AV_TIME_BASE_Q, stream->time_base);
  if (stream->start_time != AV_NOPTS_VALUE) wanted_ += stream->start_time;
  // A video that cannot seek is read from its start.
  av_seek_frame(format_, stream_, wanted_, AVSEEK_FLAG_BACKWARD);
  return !source_.TimeIsUp();
}

// Keeps the newest frame; reached_ once one is at or past the wanted time.
bool VideoReader::TakeFrames() {
  for (;;) {
    const int got = avcodec_receive_frame(decoder_, frame_);
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
    if (got < 0) return false;
    if (!Fits(frame_->width, frame_->height)) return false;
    have_frame_ = true;
    if (frame_->best_effort_timestamp == AV_NOPTS_VALUE || frame_->best_effort_timestamp >= wanted_) {
      reached_ = true;
      return true;
    }
  }
}

bool VideoReader::DecodeUntilWanted() {
  for (int packets = 0; packets < kMaxPackets && !reached_; ++packets) {
    if (source_.TimeIsUp()) return false;
    const int read = av_read_frame(format_, packet_);
    if (read < 0) break;  // the end: the newest frame is the one
    const bool ours = packet_->stream_index == stream_;
    const int sent = ours ? avcodec_send_packet(decoder_, packet_) : 0;
    av_packet_unref(packet_);
    // A damaged packet is skipped, as players do; a frame that is wrong fails.
    if (sent < 0 && sent != AVERROR_INVALIDDATA) return false;
    if (ours && !TakeFrames()) return false;
  }
  if (!reached_ && avcodec_send_packet(decoder_, nullptr) >= 0 && !TakeFrames()) return false;
  return have_frame_ && !source_.TimeIsUp();
}

bool VideoReader::Convert(RgbImage& image) const {
  if (!image.Allocate(frame_->width, frame_->height)) return false;
  SwsContext* scaler =
      sws_getContext(frame_->width, frame_->height, static_cast<AVPixelFormat>(frame_->format), frame_->width,
                     frame_->height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (scaler == nullptr) return false;
  uint8_t* rows[4] = {image.pixels.get(), nullptr, nullptr, nullptr};
  const int strides[4] = {static_cast<int>(image.Stride()), 0, 0, 0};
  const int done = sws_scale(scaler, frame_->data, frame_->linesize, 0, frame_->height, rows, strides);
  sws_freeContext(scaler);
  return done == frame_->height;
}

}  // namespace

bool DecodeVideoFrame(const std::string& path, RgbImage& image, const VideoLimits& limits) {
  // A damaged video is an answer of its own (no thumbnail), not a line on
  // the server's error output for every one.
  static const bool quiet = (av_log_set_level(AV_LOG_FATAL), true);
  (void)quiet;
  VideoReader reader(limits);
  if (!reader.Open(path) || !reader.DecodeWantedFrame() || !reader.Convert(image)) return false;
  ApplyOrientation(image, reader.Orientation());
  return true;
}

}  // namespace qh::codecs
