// The tray manager's heart: every 3 seconds it looks at the server's state,
// reads the local site's status page when the server runs, and says what the
// icon, its hint, its menu and the notices near the clock should show. It
// runs on the program's main thread; the status page is read asynchronously,
// so the menu never waits for the network.
#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tray/core/idle_watch.h"
#include "tray/core/menu_rules.h"
#include "tray/core/poll_step.h"
#include "tray/core/server_test.h"
#include "tray/core/tray_settings.h"

namespace qh::tray {

// How the poller looks at the machine; the program passes the real calls,
// tests their own.
struct ServerProbe {
  std::function<InstallState()> install_state;
  std::function<bool()> running;               // the server runs
  // Both at once without blocking (a systemd service): calls back with
  // (install_state, running) from the event loop. Used when set.
  std::function<void(std::function<void(InstallState, bool)>)> state;
  std::function<std::string()> status_text;    // the machine's status text
  std::function<LocalLogin()> login;           // the local user for the status page
  std::function<IdleSample()> idle_sample;     // what the desktop tells about the owner
  std::function<std::string()> version_file;   // address of the newest version's number
};

class TrayPoller : public QObject {
  Q_OBJECT

 public:
  static constexpr int kPollMs = 3000;    // between two polls
  static constexpr int kNoticeMs = 15000; // a notice's time on screen
  static constexpr int kRequestMs = 10000; // a status or version request gives up

  TrayPoller(ServerProbe probe, std::string host, QObject* parent = nullptr);

  // Polls at once, then every kPollMs.
  void Start();
  // "Server Status": hides a notice on screen, else tests the server now and
  // reports it with its present counts.
  void ServerStatus();
  // "Check Version": compares the server's version with the published one.
  void CheckVersion();

  // Uses this log-in from now on (the properties were saved).
  void UseLogin(const qh::tray::LocalLogin& login) { login_ = login; }

  ServerSeen seen() const { return seen_; }
  bool notice_shown() const { return notice_shown_; }
  const ServerTest& server_test() const { return test_; }
  // The address of the last status request (tests look at its query).
  const std::string& last_status_address() const { return last_status_address_; }

 signals:
  void iconChanged(int icon);
  void tooltipChanged(const QString& text);
  void menuChanged(qh::tray::ServerSeen seen);
  void noticeShown(const QString& text);
  void noticeHidden();
  // The server is not installed: the program ends.
  void managerEnds();
  // The outcome of "Check Version"; newer when the owner is to be taken to
  // the download page.
  void versionChecked(const QString& message, bool newer);

 private:
  void Poll();
  void Decide(InstallState install_state, bool running);
  void RestartPolling();
  void Apply(const PollStep& step);
  // Runs a server test when one is due (or reported one in flight), then calls done.
  void TestServer(std::function<void()> done);
  // Calls what waited for the test.
  void RunAfterTest();
  void ShowNotice(const std::string& text);
  void HideNotice();
  void FetchVersion();
  QNetworkRequest StatusRequest(const std::string& address) const;

  ServerProbe probe_;
  ServerTest test_;
  IdleWatch idle_;
  LocalLogin login_;
  ServerSeen seen_ = ServerSeen::NotPolled;
  QNetworkAccessManager network_;
  QTimer poll_timer_;
  QTimer notice_timer_;
  bool notice_shown_ = false;
  bool test_in_flight_ = false;
  std::vector<std::function<void()>> after_test_;
  std::string last_status_address_;
};

}  // namespace qh::tray
