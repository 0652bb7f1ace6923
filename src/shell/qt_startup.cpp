/*
 * Prepares the process around Qt's start: prepareEnvironment adjusts the variables the platform
 * plugin and web engine read, then startApplication registers the app scheme, picks the scene
 * graph backend and builds the QApplication. Both must run before the first window exists, because
 * the backend and these variables only take effect at start.
 */
#include "shell/qt_startup.h"

#include <QLoggingCategory>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics_probe.h"
#include "shell/asset_scheme_handler.h"
#include "shell/renderer_choice.h"

namespace vexlo::shell {
namespace {

bool hasDisplay() {
#if defined(__APPLE__) || defined(_WIN32)
  return true;
#else
  // Elsewhere a display counts as present when either the X11 or the Wayland variable is
  // non-empty.
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#endif
}

// Must run before the first window exists: the backend is fixed for the
// process once a scene graph has started.
Renderer pickRenderer(const ShellOptions& options) {
  std::optional<std::string> override;
  // A set but empty variable still counts as an override; chooseRenderer then ignores it without a
  // note.
  if (qEnvironmentVariableIsSet("VEXLO_RENDERER")) override = qEnvironmentVariable("VEXLO_RENDERER").toStdString();
  const RendererChoice choice = chooseRenderer(platform::probeGraphics(), override);
  if (choice.renderer == Renderer::Software) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  if (options.verbose) {
    std::cout << "[Shell] Renderer: " << (choice.renderer == Renderer::Software ? "software" : "default") << " ("
              << choice.reason << ")" << std::endl;
  }
  return choice.renderer;
}

}  // namespace

void prepareEnvironment(const ShellOptions& options) {
  if (!hasDisplay()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::cout << "[Shell] No display found: running headless" << std::endl;
  }
  // Cleared every time so an inherited value never opens the remote debugging port; only
  // options.devtoolsPort sets it again below.
  qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
  // The engine's start-up dump (GPU, sandbox, flags) is for whoever asks.
  if (!options.verbose) QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
  if (options.devtoolsPort) {
    qputenv("QTWEBENGINE_REMOTE_DEBUGGING", QByteArray("127.0.0.1:") + QByteArray::number(*options.devtoolsPort));
  }
}

QApplication* startApplication(const ShellOptions& options) {
  registerAppScheme();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  const bool software = pickRenderer(options) == Renderer::Software;
  QCoreApplication::setApplicationName(QStringLiteral("vexlo"));
  QCoreApplication::setOrganizationDomain(QStringLiteral("vexlo.desktop"));

  std::optional<std::string> chromiumFlags;
  if (qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
    chromiumFlags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").toStdString();
  auto engine = withEngineDefaults(options.qtArgs, chromiumFlags, software);
  if (engine.chromiumFlags) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QByteArray::fromStdString(*engine.chromiumFlags));

  // Qt keeps pointers into argv for the application's lifetime.
  static std::vector<std::string> qtArgStorage = std::move(engine.qtArgs);
  static std::vector<char*> qtArgv;
  qtArgv.reserve(qtArgStorage.size() + 1);
  for (auto& arg : qtArgStorage) qtArgv.push_back(arg.data());
  qtArgv.push_back(nullptr);
  // argc excludes the trailing null pointer that argv needs.
  static int qtArgc = static_cast<int>(qtArgStorage.size());
  auto* app = new QApplication(qtArgc, qtArgv.data());
  // The application keeps running with no window open, so quitting has to be requested explicitly.
  QApplication::setQuitOnLastWindowClosed(false);
  return app;
}

}  // namespace vexlo::shell
