/*
 * Drives the tray from a single-shot timer. Poll reads the service state, asynchronously when the
 * probe supplies state and otherwise by blocking calls; Decide maps it through DecidePoll, Apply
 * emits icon, tooltip and menu changes, and when the server runs TestServer reads the status page
 * first. The timer restarts only once a poll and any test are over, and not at all when the
 * manager ends, so polls never overlap. Callers waiting for a test queue in after_test_ and run
 * when it ends; a notice hides after kNoticeMs or on "Server Status".
 */
#include "tray/core/tray_poller.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include "tray/core/version_check.h"

namespace qh::tray {

namespace {

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// The body of a reply that answered 200, or nothing (a refused log-in, an
// error page or no answer at all count alike).
std::optional<std::string> BodyOf(QNetworkReply* reply) {
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // A transport error or any status but 200 yields nothing, which ServerTest::Finish reports as
  // offline.
  if (reply->error() != QNetworkReply::NoError || status != 200) return std::nullopt;
  const QByteArray bytes = reply->readAll();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

TrayPoller::TrayPoller(ServerProbe probe, std::string host, QObject* parent)
    : QObject(parent), probe_(std::move(probe)), test_(std::move(host)) {
  // Single-shot: each poll restarts the timer itself when it is done.
  poll_timer_.setSingleShot(true);
  poll_timer_.setInterval(kPollMs);
  connect(&poll_timer_, &QTimer::timeout, this, &TrayPoller::Poll);
  notice_timer_.setSingleShot(true);
  notice_timer_.setInterval(kNoticeMs);
  connect(&notice_timer_, &QTimer::timeout, this, &TrayPoller::HideNotice);
}

void TrayPoller::Start() {
  // The log-in is read before the first poll so the first status request carries it.
  login_ = probe_.login();
  // A zero interval fires on the next event-loop turn, giving the immediate first poll.
  poll_timer_.start(0);
}

void TrayPoller::RestartPolling() { poll_timer_.start(kPollMs); }

void TrayPoller::Poll() {
  // The timer stays stopped until this poll, with its status request, is over.
  poll_timer_.stop();
  login_ = probe_.login();
  if (!probe_.state) {
    Decide(probe_.install_state(), probe_.running());
    return;
  }
  // The asynchronous answer may arrive after the poller is gone; the guard drops it then.
  QPointer<TrayPoller> self(this);
  probe_.state([self](InstallState install_state, bool running) {
    if (self) self->Decide(install_state, running);
  });
}

void TrayPoller::Decide(InstallState install_state, bool running) {
  const PollStep step = DecidePoll(install_state, running, probe_.status_text());
  Apply(step);
  if (step.end_manager) {
    emit managerEnds();
    return;
  }
  if (step.test_server)
    TestServer([this] { RestartPolling(); });
  else
    RestartPolling();
}

void TrayPoller::Apply(const PollStep& step) {
  // When the manager ends the menu is left as it was.
  if (!step.end_manager && seen_ != step.seen) {
    seen_ = step.seen;
    emit menuChanged(seen_);
  }
  // The icon is emitted on every poll, changed or not.
  emit iconChanged(static_cast<int>(step.icon));
  if (!step.tooltip.empty()) emit tooltipChanged(FromUtf8(step.tooltip));
}

QNetworkRequest TrayPoller::StatusRequest(const std::string& address) const {
  QNetworkRequest request(QUrl(FromUtf8(address)));
  // The credentials go with the first request: the status page is never public.
  const QByteArray pair = FromUtf8(login_.user + ":" + login_.password).toUtf8();
  // Basic authentication: the UTF-8 "user:password" pair in Base64.
  request.setRawHeader("Authorization", "Basic " + pair.toBase64());
  request.setTransferTimeout(kRequestMs);
  return request;
}

void TrayPoller::TestServer(std::function<void()> done) {
  // Queued before the in-flight check, so a second caller joins the running test and is called
  // when it ends.
  if (done) after_test_.push_back(std::move(done));
  if (test_in_flight_) return;
  // Not due: waiting callers run at once. With 3 s polls and 60 s tests, about one poll in twenty
  // reads the page.
  if (!test_.Due(Clock::now())) {
    RunAfterTest();
    return;
  }
  test_in_flight_ = true;
  // Without an idle_sample probe the empty sample reads as present, so no lurk query is sent.
  const bool idle = idle_.OwnerIdle(probe_.idle_sample ? probe_.idle_sample() : IdleSample{});
  last_status_address_ = test_.Begin(Clock::now(), idle);
  QNetworkReply* reply = network_.get(StatusRequest(last_status_address_));
  connect(reply, &QNetworkReply::finished, this, [this, reply] {
    reply->deleteLater();
    // Cleared before the callbacks run, so one of them may start a new test.
    test_in_flight_ = false;
    const TestOutcome outcome = test_.Finish(BodyOf(reply));
    emit tooltipChanged(FromUtf8(outcome.tooltip));
    if (!outcome.notice.empty()) ShowNotice(outcome.notice);
    RunAfterTest();
  });
}

void TrayPoller::RunAfterTest() {
  std::vector<std::function<void()>> waiting;
  // Swapped out first, so callbacks queued while these run wait for the next test instead of
  // running in this pass.
  waiting.swap(after_test_);
  for (auto& done : waiting) done();
}

void TrayPoller::ShowNotice(const std::string& text) {
  notice_shown_ = true;
  emit noticeShown(FromUtf8(text));
  notice_timer_.start();
}

void TrayPoller::HideNotice() {
  // Called by the timer or by "Server Status"; stopping the timer keeps it from firing again after
  // an early hide.
  notice_timer_.stop();
  if (!notice_shown_) return;
  notice_shown_ = false;
  emit noticeHidden();
}

void TrayPoller::ServerStatus() {
  // With a notice on screen the first click only hides it.
  if (notice_shown_) {
    HideNotice();
    return;
  }
  // Reset forgets counts and makes the test due; a test already in flight is not restarted, and
  // its outcome is what the owner sees.
  test_.Reset();
  TestServer({});
}

void TrayPoller::CheckVersion() {
  // A version read by an earlier test skips the status request.
  if (!test_.version().empty()) {
    FetchVersion();
    return;
  }
  // MakeDue keeps the counts, so this extra test raises no notice unless something really changed.
  test_.MakeDue();
  TestServer([this] {
    if (test_.version().empty())
      emit versionChecked("The server's version could not be read from its status page.", false);
    else
      FetchVersion();
  });
}

void TrayPoller::FetchVersion() {
  // The probe's address, when given, replaces the registry-configured one.
  const std::string address = probe_.version_file ? probe_.version_file() : VersionFileAddress();
  QNetworkRequest request(QUrl(FromUtf8(address)));
  request.setTransferTimeout(kRequestMs);
  QNetworkReply* reply = network_.get(request);
  connect(reply, &QNetworkReply::finished, this, [this, reply, address] {
    reply->deleteLater();
    const std::optional<std::string> body = BodyOf(reply);
    const std::string fetched = body ? CleanVersionText(*body) : std::string();
    // A failed fetch is said as such, never as "the latest available".
    if (fetched.empty()) {
      emit versionChecked(FromUtf8("The newest version could not be read from " + address + "."),
                          false);
      return;
    }
    // The newer flag decides whether the owner is sent to the download page.
    emit versionChecked(FromUtf8(VersionMessage(fetched, test_.version())),
                        IsNewerVersion(fetched, test_.version()));
  });
}

}  // namespace qh::tray
