// Runs a whole content search (ClearResults, the scan, SortResults) on a
// worker thread of its own, so that the window that started it stays live,
// shows progress and can cancel it.
//
// The finder belongs to the worker from Start until Finished() is true (or
// Wait returns); only then may the caller read its result lists.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "setup/content/auto_publish.h"
#include "setup/content/scan_progress.h"

namespace qh {

class ContentScanJob {
 public:
  // roots: the folders to scan as disks; none means every local file system.
  explicit ContentScanJob(TAutoPublish& finder, std::optional<std::vector<std::string>> roots = {});
  // Cancels a scan still running and waits for it.
  ~ContentScanJob();
  ContentScanJob(const ContentScanJob&) = delete;
  ContentScanJob& operator=(const ContentScanJob&) = delete;

  // Starts the search. on_finished runs on the worker thread when it ends
  // (a window posts it on to its own thread).
  void Start(std::function<void()> on_finished = {});
  // Asks the search to stop soon. A cancelled search keeps, sorted, the
  // findings of the folders it finished; a folder cut short is never a container.
  void Cancel() { control_.Cancel(); }
  bool Cancelled() const { return control_.Cancelled(); }
  // True once the worker has finished (the result lists may then be read).
  bool Finished() const { return finished_.load(std::memory_order_acquire); }
  // Waits for the worker to finish.
  void Wait();
  ScanProgress Progress() const { return control_.Snapshot(); }

 private:
  void Run(std::function<void()> on_finished);

  TAutoPublish& finder_;
  std::optional<std::vector<std::string>> roots_;
  ScanControl control_;
  std::atomic<bool> finished_{false};
  std::thread worker_;
};

}  // namespace qh
