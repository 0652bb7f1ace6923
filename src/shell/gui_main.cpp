#include "shell/gui_main.h"

#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <QApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>
#include <QProcess>
#include <QWebChannel>
#include <QWebEngineNotification>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

#include "core/commands.h"
#include "core/dispatcher.h"
#include "platform/platform.h"
#include "shell/app_config.h"
#include "shell/asset_scheme_handler.h"
#include "shell/autostart.h"
#include "shell/bridge.h"
#include "shell/content_security_policy.h"
#include "shell/desktop_notifier.h"
#include "shell/file_drop_filter.h"
#include "shell/keep_alive.h"
#include "shell/main_window.h"
#include "shell/qt_desktop_services.h"
#include "shell/shell_commands.h"
#include "shell/shell_options.h"
#include "shell/shell_page.h"
#include "shell/single_instance.h"
#include "shell/tray_icon.h"
#include "shell/updater_commands.h"
#include "shell/window_state.h"

#include "power/power_service.h"

#if defined(VEXLO_HAVE_LOCALCLOUD)
#include "localcloud/server.h"
#endif

namespace vexlo::shell {
namespace {

bool hasDisplay() {
#if defined(__APPLE__) || defined(_WIN32)
  return true;
#else
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#endif
}

// Environment the engine reads at start. The DevTools port opens only by
// our flag, never because of a stray variable.
void prepareEnvironment(const ShellOptions& options) {
  if (!hasDisplay()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::cout << "[Shell] No display found: running headless" << std::endl;
  }
  qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
  // The engine's start-up dump (GPU, sandbox, flags) is for whoever asks.
  if (!options.verbose) QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
  if (options.devtoolsPort) {
    qputenv("QTWEBENGINE_REMOTE_DEBUGGING", QByteArray("127.0.0.1:") + QByteArray::number(*options.devtoolsPort));
  }
}

QWebEngineProfile* makeProfile(const std::filesystem::path& appDataDir) {
  auto* profile = new QWebEngineProfile(QStringLiteral("vexlo"));
  profile->setPersistentStoragePath(QString::fromStdString((appDataDir / "webengine").string()));
  profile->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
  profile->settings()->setAttribute(QWebEngineSettings::JavascriptCanPaste, true);
  return profile;
}

// Process exit without running destructors: async commands (a Claude run)
// may still be working, and quitting must neither wait for them nor pull
// their state away under them.
[[noreturn]] void endProcess(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

#if defined(VEXLO_HAVE_LOCALCLOUD)
// The embedded cloud's waiting codes for the page to show (it sends no mail).
std::function<Json(const std::string&)> pendingActionsOf(const localcloud::Server* cloud) {
  return [cloud](const std::string& email) {
    Json list = Json::array();
    for (const auto& action : cloud->pendingActions(email)) {
      list.push_back(Json{{"email", action.email},
                          {"requestType", action.requestType},
                          {"link", action.link},
                          {"expiresAtMs", action.expiresAtMs}});
    }
    return list;
  };
}
#endif

}  // namespace

std::string guiVersionLine() {
  return std::string("Qt ") + qVersion() + ", Qt WebEngine " + qWebEngineVersion() + " (Chromium " +
         qWebEngineChromiumVersion() + ")";
}

int runGui(int argc, char** argv) { return runGui(argc, argv, GuiHooks{}); }

int runGui(int argc, char** argv, const GuiHooks& hooks) {
  const std::vector<std::string> launchArgs(argv, argv + argc);
  auto options = parseShellOptions(launchArgs);
  if (!options) {
    std::cerr << "[Shell] " << options.error() << "\n";
    return 2;
  }
  prepareEnvironment(*options);
  registerAppScheme();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QCoreApplication::setApplicationName(QStringLiteral("vexlo"));
  QCoreApplication::setOrganizationDomain(QStringLiteral("vexlo.desktop"));

  // Qt keeps pointers into argv for the application's lifetime.
  static std::vector<std::string> qtArgStorage = options->qtArgs;
  static std::vector<char*> qtArgv;
  for (auto& arg : qtArgStorage) qtArgv.push_back(arg.data());
  qtArgv.push_back(nullptr);
  static int qtArgc = static_cast<int>(qtArgStorage.size());
  auto* app = new QApplication(qtArgc, qtArgv.data());
  QApplication::setQuitOnLastWindowClosed(false);

  auto* guard = new SingleInstance(SingleInstance::defaultRuntimeDir());
  if (guard->claim() == SingleInstance::Role::Secondary) {
    std::cout << "[Shell] Already running: asked the running instance to show its window" << std::endl;
    endProcess(0);
  }

  // Owned for the rest of the process: commands may outlive the event loop.
  auto platform = platform::makePlatform();
  auto* context = new core::AppContext{platform->appDataDir, platform.get()};
  auto* commandTable = new core::CommandTable(core::buildCommandTable(*context));
  auto* commands = new core::Dispatcher(*commandTable);

  const auto firebase = firebaseFromBuild();
  std::optional<std::uint16_t> cloudPort;
#if defined(VEXLO_HAVE_LOCALCLOUD)
  std::unique_ptr<localcloud::Server> cloud;
  if (!firebase) {
    localcloud::ServerOptions cloudOptions;
    cloudOptions.dataDir = context->appDataDir / "localcloud";
    cloudOptions.projectId = kLocalProjectId;
    cloudOptions.autoVerify = options->autoVerify;
    cloudOptions.allowedOrigins = {"app://ui"};
#if defined(VEXLO_MOBILE_DIR)
    cloudOptions.siteDir = VEXLO_MOBILE_DIR;  // the phone client, served at /mobile/
#endif
    auto started = localcloud::Server::start(std::move(cloudOptions));
    if (!started) {
      std::cerr << "[Shell] Failed to start the local cloud: " << started.error() << "\n";
      endProcess(1);
    }
    cloud = std::move(started).value();
    cloudPort = cloud->port();
    std::cout << "[Shell] Local cloud on 127.0.0.1:" << *cloudPort << std::endl;
#if defined(VEXLO_MOBILE_DIR)
    std::cout << "[Shell] Phone client: http://127.0.0.1:" << *cloudPort
              << "/mobile/ (open it in a browser and sign in with this desktop's account)" << std::endl;
#endif
  }
#else
  if (!firebase) std::cerr << "[Shell] This build has neither a Firebase project nor the local cloud\n";
#endif

  QWebEngineProfile* profile = makeProfile(context->appDataDir);
  profile->installUrlSchemeHandler(
      kAppScheme,
      new AssetSchemeHandler(AssetTable(embeddedAssets()), buildContentSecurityPolicy(firebase, cloudPort), profile));
  auto* page = new ShellPage(profile);
  auto* window = new MainWindow(page);

  bool restartRequested = false;
  QtDesktopServices services(window, [&restartRequested] {
    restartRequested = true;
    QCoreApplication::exit(0);
  });
  // The updater: this version having started ends an update that led here;
  // a per-user install is started (at login, after a restart) through its
  // `current` link, so it runs whichever version is installed.
  auto* updater = makeBuildUpdater(currentExecutablePath()).release();
  updater->finishStartup();
  const std::string stableProgram = updater->restartProgram(currentExecutablePath()).string();
  auto* facilityTable = new core::CommandTable();
  ShellCommandContext shellContext{&services, Autostart::forCurrentUser(stableProgram),
                                   appConfigJson(firebase, cloudPort)};
#if defined(VEXLO_HAVE_LOCALCLOUD)
  if (cloud) shellContext.pendingCloudActions = pendingActionsOf(cloud.get());
#endif
  registerShellCommands(*facilityTable, std::move(shellContext));
  registerUpdaterCommands(*facilityTable, *updater);
  if (hooks.addFacilities) hooks.addFacilities(*facilityTable, *window);
  auto* facilities = new core::Dispatcher(*facilityTable);

  auto* channel = new QWebChannel(page);
  auto* bridge = new Bridge(*commands, *facilities, channel);
  channel->registerObject(QStringLiteral("vexloBridge"), bridge);
  page->setWebChannel(channel);
  // What the window sees, pushed to the page (see bridge.h for the events).
  QPointer<Bridge> eventTarget(bridge);
  window->setStateListener([eventTarget, window] {
    if (eventTarget) eventTarget->sendHostEvent("window-state", windowStateJson(window));
  });
  app->installEventFilter(new FileDropFilter(
      window,
      [eventTarget](std::vector<std::string> paths) {
        if (eventTarget) eventTarget->sendHostEvent("file-drop", Json{{"paths", std::move(paths)}});
      },
      window));

  // The setup hook.
  power::preventSleep(platform->power.get());
  KeepAlive keepAlive(WINDOW_HIDDEN, std::make_unique<SteadySleeper>(), [page] {
    QMetaObject::invokeMethod(
        page, [page] { page->runJavaScript(QStringLiteral("void(0)")); }, Qt::QueuedConnection);
  });
  if (!keepAlive.start()) {
    std::cerr << "[Shell] Failed to start the keep-alive thread\n";
    endProcess(1);
  }

  auto showWindow = [window] { window->showAndFocus(); };
  TrayIcon tray(showWindow, [] { QCoreApplication::exit(0); });
  if (!tray.show()) {
    std::cout << "[Shell] No status area on this desktop: the tray icon is not shown" << std::endl;
  }
  auto* notifier = new DesktopNotifier(&tray.icon(), window);
  services.setNotifier(notifier);
  profile->setNotificationPresenter([notifier](std::unique_ptr<QWebEngineNotification> notification) {
    auto shown = notifier->show(notification->title().toStdString(), notification->message().toStdString());
    if (!shown) std::cerr << "[Shell] " << shown.error() << "\n";
  });
  QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                   [page](const QUrl& origin, QWebEnginePage::Feature feature) {
                     const bool grant = feature == QWebEnginePage::Notifications && isAppOrigin(origin);
                     page->setFeaturePermission(
                         origin, feature,
                         grant ? QWebEnginePage::PermissionGrantedByUser : QWebEnginePage::PermissionDeniedByUser);
                   });
  QObject::connect(guard, &SingleInstance::activated, window, showWindow);
#if defined(__APPLE__)
  // Clicking the dock icon re-activates the application.
  QObject::connect(app, &QGuiApplication::applicationStateChanged, window, [showWindow](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive && WINDOW_HIDDEN.load(std::memory_order_relaxed)) showWindow();
  });
#endif
  QObject::connect(page, &QWebEnginePage::loadFinished, page, [](bool ok) {
    if (!ok) std::cerr << "[Shell] The page failed to load\n";
  });

  page->load(QUrl(QStringLiteral("app://ui/index.html")));
  window->show();
  const int status = QApplication::exec();

  // Orderly shutdown of the engine so the page's storage is flushed, then
  // the lock and the local cloud, so a successor can start.
  keepAlive.stop();
  tray.icon().hide();
  delete window;
  delete page;
  delete profile;
#if defined(VEXLO_HAVE_LOCALCLOUD)
  if (cloud) cloud->stop();
#endif
  guard->release();
  if (restartRequested) {
    QStringList arguments;
    for (std::size_t i = 1; i < launchArgs.size(); ++i) arguments << QString::fromStdString(launchArgs[i]);
    if (!QProcess::startDetached(QString::fromStdString(stableProgram), arguments)) {
      std::cerr << "[Shell] Failed to restart\n";
    }
  }
  endProcess(status);
}

}  // namespace vexlo::shell
