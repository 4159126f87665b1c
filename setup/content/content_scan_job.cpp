/*
 * Runs the scan on its own thread: Start launches Run once, Run attaches the job's control to the
 * finder for the whole search, and the destructor cancels and joins.
 */
#include "setup/content/content_scan_job.h"

namespace qh {

ContentScanJob::ContentScanJob(TAutoPublish& finder, std::optional<std::vector<std::string>> roots)
    : finder_(finder), roots_(std::move(roots)) {}

ContentScanJob::~ContentScanJob() {
  Cancel();
  Wait();
}

void ContentScanJob::Start(std::function<void()> on_finished) {
  if (worker_.joinable()) return;
  worker_ = std::thread([this, done = std::move(on_finished)]() mutable { Run(std::move(done)); });
}

void ContentScanJob::Wait() {
  if (worker_.joinable()) worker_.join();
}

void ContentScanJob::Run(std::function<void()> on_finished) {
  finder_.SetControl(&control_);
  finder_.ClearResults();
  if (roots_)
    finder_.ScanRoots(*roots_);
  else
    finder_.ScanFixedDrives();
  finder_.SortResults();
  finder_.SetControl(nullptr);
  // The release store pairs with Finished's acquire load, so results written before it are visible
  // to the reader.
  finished_.store(true, std::memory_order_release);
  if (on_finished) on_finished();
}

}  // namespace qh
