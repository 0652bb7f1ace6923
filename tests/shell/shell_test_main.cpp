// The desktop shell around the test page in tests/shell/page, with a few
// extra facilities the end-to-end tests use to drive the window and to see
// an event channel at work.
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <thread>

#include "shell/gui_main.h"
#include "shell/main_window.h"
#include "shell/window_state.h"

namespace {

using vexlo::Json;
using vexlo::Result;
using vexlo::core::ArgType;
using vexlo::core::CallArgs;
using vexlo::core::CommandKind;

void addTestFacilities(vexlo::core::CommandTable& table, vexlo::shell::MainWindow& window) {
  table.add({"test_events",
             {{"onEvent", ArgType::Channel, true}, {"count", ArgType::UInt32, true}},
             CommandKind::Async,
             [](const CallArgs& a) -> Result<Json> {
               const auto count = *a.optUInt32("count");
               for (std::uint32_t i = 0; i < count; ++i) a.channel("onEvent")->send(Json{{"seq", i}});
               return Json("sent " + std::to_string(count));
             }});
  // Holds a worker thread, like a long Claude run; `onEvent` hears when it
  // has started.
  table.add({"test_busy",
             {{"ms", ArgType::UInt32, true}, {"onEvent", ArgType::Channel, false}},
             CommandKind::Async,
             [](const CallArgs& a) -> Result<Json> {
               a.channel("onEvent")->send(Json{{"started", true}});
               std::this_thread::sleep_for(std::chrono::milliseconds(*a.optUInt32("ms")));
               return Json(nullptr);
             }});
  // What the tray menu's "Quit" does.
  table.add({"test_quit", {}, CommandKind::Sync, [](const CallArgs&) -> Result<Json> {
               QCoreApplication::exit(0);
               return Json(nullptr);
             }});
  table.add({"test_close_window", {}, CommandKind::Sync, [&window](const CallArgs&) -> Result<Json> {
               window.close();
               return Json(nullptr);
             }});
  // A drop of these files onto the window, as the desktop delivers it: to
  // the window's native side, which passes it on to the widget under the
  // pointer that takes drops (a drop without the drag entering first goes
  // nowhere).
  table.add({"test_drop_files",
             {{"paths", ArgType::Any, true}},
             CommandKind::Sync,
             [&window](const CallArgs& a) -> Result<Json> {
               QList<QUrl> urls;
               for (const auto& path : a.raw("paths"))
                 urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path.get<std::string>())));
               urls.push_back(QUrl(QStringLiteral("https://example.com/not-a-file")));
               QWindow* native = window.windowHandle();
               if (native == nullptr) return vexlo::makeError("The window has no native window");
               QMimeData mime;
               mime.setUrls(urls);
               const QPointF at(window.width() / 2.0, window.height() / 2.0);
               QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
               QCoreApplication::sendEvent(native, &enter);
               QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
               QCoreApplication::sendEvent(native, &move);
               QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
               QCoreApplication::sendEvent(native, &drop);
               return Json(nullptr);
             }});
  table.add({"test_pid", {}, CommandKind::Sync, [](const CallArgs&) -> Result<Json> {
               return Json(QCoreApplication::applicationPid());
             }});
  table.add({"test_window_state", {}, CommandKind::Sync, [&window](const CallArgs&) -> Result<Json> {
               return Json{{"visible", window.isVisible()},
                           {"hidden", vexlo::shell::WINDOW_HIDDEN.load()},
                           {"title", window.windowTitle().toStdString()},
                           {"width", window.width()},
                           {"height", window.height()}};
             }});
}

}  // namespace

int main(int argc, char** argv) { return vexlo::shell::runGui(argc, argv, vexlo::shell::GuiHooks{addTestFacilities}); }
