#pragma once
// The page's way into the host: one QWebChannel object. A call names a
// command, carries its arguments as JSON text and an id the page chose; the
// answer comes back as callFinished(id, {"ok":…}|{"error":…}). Event-channel
// arguments are written {"__channel": N} and their messages arrive as
// channelMessage(N, json), always before the call's callFinished.
//
// Things the window sees happen are pushed to the page as
// hostEvent(name, json); the page subscribes once with
//   channel.objects.vexloBridge.hostEvent.connect((name, json) => …)
// Events:
//   "file-drop"     {"paths": ["/abs/file", …]}  files dropped anywhere on the
//                   window, in drop order (local files only; never empty)
//   "window-state"  {"hidden": bool, "visible": bool, "focused": bool}  on
//                   every show, hide, minimise and focus change; `hidden` is
//                   the close-to-hide state (the same as the window_state
//                   facility answers)
//   "quit"          {}  the program is quitting and stops every run; the
//                   page writes up its stopped runs and calls `quit_ready`
//   "cloud-storage" {"state": "full"|"unwritable"|"failing"|"writable"}  the
//                   embedded cloud's writes started failing (not stored,
//                   never acknowledged) or are stored again; once per change

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "core/dispatcher.h"

namespace vexlo::shell {

// Hands work from any thread to the bridge's (main) thread in posting order,
// and refuses once the bridge is gone.
class MainThreadPoster;

class Bridge final : public QObject {
  Q_OBJECT

 public:
  // Host commands are looked up first, then the shell's facilities.
  Bridge(core::Dispatcher& commands, core::Dispatcher& facilities, QObject* parent = nullptr);
  ~Bridge() override;

  Q_INVOKABLE void invoke(int callId, const QString& name, const QString& argsJson);

  // Main thread only.
  void sendHostEvent(const std::string& name, const Json& payload);

 signals:
  void hostEvent(const QString& name, const QString& payloadJson);
  void channelMessage(int channelId, const QString& messageJson);
  void callFinished(int callId, const QString& outcomeJson);

 private:
  core::Dispatcher& m_commands;
  core::Dispatcher& m_facilities;
  std::shared_ptr<MainThreadPoster> m_poster;
};

// {"ok":VALUE} or {"error":"TEXT"}, as the page receives it.
std::string outcomeJson(const core::CallOutcome& outcome);

}  // namespace vexlo::shell
