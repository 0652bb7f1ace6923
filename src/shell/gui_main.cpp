#include "shell/gui_main.h"

#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <QWebChannel>
#include <QWebEngineNotification>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "base/env.h"
#include "core/commands.h"
#include "core/dispatcher.h"
#include "platform/credential_store_factory.h"
#include "platform/platform.h"
#include "platform/shutdown_requests.h"
#include "power/power_service.h"
#include "runner/run_registry.h"
#include "shell/app_config.h"
#include "shell/asset_scheme_handler.h"
#include "shell/autostart.h"
#include "shell/bridge.h"
#include "shell/cloud_certificate_guard.h"
#include "shell/content_security_policy.h"
#include "shell/desktop_notifier.h"
#include "shell/file_drop_filter.h"
#include "shell/keep_alive.h"
#include "shell/main_window.h"
#include "shell/network_commands.h"
#include "shell/network_settings.h"
#include "shell/orderly_quit.h"
#include "shell/page_cloud.h"
#include "shell/qt_desktop_services.h"
#include "shell/qt_startup.h"
#include "shell/shell_commands.h"
#include "shell/shell_options.h"
#include "shell/shell_page.h"
#include "shell/single_instance.h"
#include "shell/successor.h"
#include "shell/tray_icon.h"
#include "shell/ui_watchdog_timer.h"
#include "shell/updater_commands.h"
#include "shell/window_state.h"
#include "updater/update_config.h"

namespace vexlo::shell {
namespace {

// Process exit without running destructors: async commands (a Claude run)
// may still be working, and quitting must neither wait for them nor pull
// their state away under them.
[[noreturn]] void endProcess(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

// A second start asks the running instance to show its window and ends here.
SingleInstance* claimInstanceOrHandOver() {
  auto* guard = new SingleInstance(SingleInstance::defaultRuntimeDir());
  if (guard->claim() == SingleInstance::Role::Secondary) {
    std::cout << "[Shell] Already running: asked the running instance to show its window" << std::endl;
    endProcess(0);
  }
  return guard;
}

// Every host command over this OS's services. Owned for the rest of the
// process: commands may outlive the event loop.
struct HostCore {
  platform::Platform* platform = nullptr;
  core::AppContext* context = nullptr;
  core::Dispatcher* commands = nullptr;
};

// Walks cannot wait ten minutes for a request to time out, nor a minute for
// a silent keyring: test builds take those limits from
// VEXLO_TEST_APPROVAL_TIME_LIMIT_MS and VEXLO_TEST_KEYRING_TIME_LIMIT_MS
// (whole milliseconds).
std::optional<std::chrono::milliseconds> testTimeLimit(const base::EnvLookup& env, const char* variable) {
  const auto text = env(variable);
  if (!text) return std::nullopt;
  long long ms = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), ms);
  if (error != std::errc() || end != text->data() + text->size() || ms <= 0) return std::nullopt;
  return std::chrono::milliseconds(ms);
}

HostCore startHostCore() {
  auto* platform = platform::makePlatform().release();
  auto* context = new core::AppContext{platform->appDataDir, platform};
  // Only one desktop program runs (the guard is held): what an earlier one
  // left running is nobody's any more.
  context->sweepLeftoverRuns = true;
  if (updater::build::kTestEnvironment) {
    context->approvalTimeLimit = testTimeLimit(platform->env, "VEXLO_TEST_APPROVAL_TIME_LIMIT_MS");
    if (auto limit = testTimeLimit(platform->env, "VEXLO_TEST_KEYRING_TIME_LIMIT_MS")) {
      platform->credentialStore = platform::makeCredentialStore(*limit);
    }
  }
  auto* table = new core::CommandTable(core::buildCommandTable(*context));
  return {platform, context, new core::Dispatcher(*table)};
}

// The window and its page, served from the compiled-in assets under the
// content security policy for the page's cloud.
struct PageWindow {
  QWebEngineProfile* profile = nullptr;
  ShellPage* page = nullptr;
  MainWindow* window = nullptr;
};

PageWindow buildWindow(const std::filesystem::path& appDataDir, const PageCloud& cloud) {
  auto* profile = new QWebEngineProfile(QStringLiteral("vexlo"));
  profile->setPersistentStoragePath(QString::fromStdString((appDataDir / "webengine").string()));
  profile->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
  profile->settings()->setAttribute(QWebEngineSettings::JavascriptCanPaste, true);
  profile->installUrlSchemeHandler(
      kAppScheme, new AssetSchemeHandler(AssetTable(embeddedAssets()),
                                         buildContentSecurityPolicy(cloud.firebase(), cloud.address()), profile));
  auto* page = new ShellPage(profile);
  guardCertificateErrors(page, cloud.address());
  return {profile, page, new MainWindow(page)};
}

// The shell's facilities (opening, file chooser, restart, start at login,
// app configuration), the updater's, and a test build's own.
core::Dispatcher* buildFacilities(QtDesktopServices& services, updater::Updater& updater,
                                  const std::string& stableProgram, const PageCloud& cloud,
                                  const NetworkCommandContext& networkContext, const GuiHooks& hooks,
                                  MainWindow& window, OrderlyQuit& quit) {
  auto* table = new core::CommandTable();
  ShellCommandContext context{&services, Autostart::forCurrentUser(stableProgram),
                              appConfigJson(cloud.firebase(), cloud.address())};
  context.pendingCloudActions = cloud.pendingActions();
  registerShellCommands(*table, std::move(context));
  registerNetworkCommands(*table, networkContext);
  registerUpdaterCommands(*table, updater);
  // The page's answer to the "quit" event: its stopped runs are written up.
  table->add({"quit_ready", {}, core::CommandKind::Sync, [&quit](const core::CallArgs&) -> Result<Json> {
                quit.pageReady();
                return Json(nullptr);
              }});
  if (hooks.addFacilities) hooks.addFacilities(*table, window);
  return new core::Dispatcher(*table);
}

// The bridge object in the page, and what the window sees pushed to the
// page as host events (see bridge.h).
QPointer<Bridge> connectBridge(QApplication& app, const PageWindow& ui, core::Dispatcher& commands,
                               core::Dispatcher& facilities) {
  auto* channel = new QWebChannel(ui.page);
  auto* bridge = new Bridge(commands, facilities, channel);
  channel->registerObject(QStringLiteral("vexloBridge"), bridge);
  ui.page->setWebChannel(channel);
  QPointer<Bridge> eventTarget(bridge);
  MainWindow* window = ui.window;
  window->setStateListener([eventTarget, window] {
    if (eventTarget) eventTarget->sendHostEvent("window-state", windowStateJson(window));
  });
  app.installEventFilter(new FileDropFilter(
      window,
      [eventTarget](std::vector<std::string> paths) {
        if (eventTarget) eventTarget->sendHostEvent("file-drop", Json{{"paths", std::move(paths)}});
      },
      window));
  return eventTarget;
}

// System notifications from the page go through the tray's notifier, and
// only the app's own origin may ask for them.
void routeNotifications(const PageWindow& ui, TrayIcon& tray, QtDesktopServices& services) {
  auto* notifier = new DesktopNotifier(&tray.icon(), ui.window);
  services.setNotifier(notifier);
  ui.profile->setNotificationPresenter([notifier](std::unique_ptr<QWebEngineNotification> notification) {
    auto shown = notifier->show(notification->title().toStdString(), notification->message().toStdString());
    if (!shown) std::cerr << "[Shell] " << shown.error() << "\n";
  });
  ShellPage* page = ui.page;
  QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                   [page](const QUrl& origin, QWebEnginePage::Feature feature) {
                     const bool grant = feature == QWebEnginePage::Notifications && isAppOrigin(origin);
                     page->setFeaturePermission(
                         origin, feature,
                         grant ? QWebEnginePage::PermissionGrantedByUser : QWebEnginePage::PermissionDeniedByUser);
                   });
}

// Everything that brings the window back: a second launch and, on macOS, a
// click on the dock icon.
void showOnActivation(QApplication& app, SingleInstance& guard, MainWindow* window,
                      const std::function<void()>& showWindow) {
  QObject::connect(&guard, &SingleInstance::activated, window, showWindow);
#if defined(__APPLE__)
  QObject::connect(&app, &QGuiApplication::applicationStateChanged, window, [showWindow](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive && WINDOW_HIDDEN.load(std::memory_order_relaxed)) showWindow();
  });
#else
  (void)app;
#endif
}

// What the setup hook leaves running until the program ends.
struct SetupHook {
  std::unique_ptr<KeepAlive> keepAlive;
  std::unique_ptr<TrayIcon> tray;
};

// Once the window exists: keep the computer awake, ping the hidden page,
// and put up the status-bar icon with its menu. A keep-alive thread that
// cannot start ends the program; a desktop without a status area does not.
SetupHook runSetupHook(QApplication& app, SingleInstance& guard, const HostCore& core, const PageWindow& ui,
                       QtDesktopServices& services, OrderlyQuit& quit) {
  power::preventSleep(core.platform->power.get());
  ShellPage* page = ui.page;
  SetupHook hook;
  hook.keepAlive = std::make_unique<KeepAlive>(WINDOW_HIDDEN, std::make_unique<SteadySleeper>(), [page] {
    QMetaObject::invokeMethod(
        page, [page] { page->runJavaScript(QStringLiteral("void(0)")); }, Qt::QueuedConnection);
  });
  if (!hook.keepAlive->start()) {
    std::cerr << "[Shell] Failed to start the keep-alive thread\n";
    endProcess(1);
  }
  MainWindow* window = ui.window;
  auto showWindow = [window] { window->showAndFocus(); };
  hook.tray = std::make_unique<TrayIcon>(showWindow, [&quit] { quit.begin("Quit"); });
  if (!hook.tray->show()) {
    std::cout << "[Shell] No status area on this desktop: the tray icon is not shown" << std::endl;
  }
  routeNotifications(ui, *hook.tray, services);
  showOnActivation(app, guard, window, showWindow);
  QObject::connect(page, &QWebEnginePage::loadFinished, page, [](bool ok) {
    if (!ok) std::cerr << "[Shell] The page failed to load\n";
  });
  return hook;
}

// The OS asking the program to end starts the same quit as the tray's Quit.
// Installed once the web engine runs, which resets the signals' handling as
// it starts.
void quitOnShutdownRequests(platform::ShutdownRequests* requests, OrderlyQuit& quit) {
  if (requests == nullptr) return;
  auto runs = runner::childPids();
  QPointer<OrderlyQuit> target(&quit);
  auto watched = requests->start([runs, target](const platform::ShutdownRequest& request) {
    if (request.count > 1) OrderlyQuit::endAtOnce(*runs, request.signal);
    std::cout << "[Shell] " << request.cause << " received: quitting" << std::endl;
    QMetaObject::invokeMethod(
        qApp,
        [target, cause = request.cause] {
          if (target) target->begin(cause);
        },
        Qt::QueuedConnection);
  });
  if (!watched) std::cerr << "[Shell] " << watched.error() << "\n";
}

// Orderly shutdown of the engine so the page's storage is flushed, then the
// lock and the local cloud, so a successor can start.
void shutDown(SetupHook& hook, const PageWindow& ui, PageCloud& cloud, SingleInstance& guard) {
  hook.keepAlive->stop();
  hook.tray->icon().hide();
  delete ui.window;
  delete ui.page;
  delete ui.profile;
  cloud.stop();
  guard.release();
}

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
  QApplication* app = startApplication(*options);
  SingleInstance* guard = claimInstanceOrHandOver();
  const HostCore core = startHostCore();
  NetworkSettings network;
  if (auto remembered = loadNetworkSettings(core.context->appDataDir)) {
    network = *remembered;
  } else {
    // Settings shows the same error; the desktop starts on the embedded cloud.
    std::cerr << "[Shell] " << remembered.error() << "\n";
  }
  if (options->cloud) network.ownCloud = options->cloud;
  auto startedCloud = PageCloud::start(core.context->appDataDir, options->autoVerify, network);
  if (!startedCloud) {
    std::cerr << "[Shell] " << startedCloud.error() << "\n";
    endProcess(1);
  }
  std::unique_ptr<PageCloud> cloud = std::move(startedCloud).value();
  const PageWindow ui = buildWindow(core.context->appDataDir, *cloud);

  auto* quit = new OrderlyQuit(runner::childPids(), OrderlyQuit::Bounds{});
  bool restartRequested = false;
  QtDesktopServices services(ui.window, [&restartRequested, quit] {
    restartRequested = true;
    quit->begin("restart");
  });
  // The updater: this version having started ends an update that led here;
  // a per-user install is started (at login, after a restart) through its
  // `current` link, so it runs whichever version is installed.
  auto* updater = makeBuildUpdater(currentExecutablePath()).release();
  updater->finishStartup();
  const std::string stableProgram = updater->restartProgram(currentExecutablePath()).string();
  NetworkCommandContext networkContext{core.context->appDataDir,
                                       [&cloud = *cloud] { return cloud.network(); },
                                       nullptr,
                                       cloud->firebase().has_value(),
                                       network.ownCloud,
                                       options->cloud.has_value()};
  if (!network.ownCloud) {
    networkContext.setPhonesOnNetwork = [&cloud = *cloud](bool enabled) { return cloud.setPhonesOnNetwork(enabled); };
  }
  core::Dispatcher* facilities =
      buildFacilities(services, *updater, stableProgram, *cloud, networkContext, hooks, *ui.window, *quit);
  const QPointer<Bridge> bridge = connectBridge(*app, ui, *core.commands, *facilities);
  quit->setPageNotifier([bridge] {
    if (bridge) bridge->sendHostEvent("quit", Json::object());
  });
  cloud->setWriteHealthListener([bridge](const std::string& state) {
    // From a cloud request thread; the application outlives the cloud, the bridge may not.
    QMetaObject::invokeMethod(
        qApp,
        [bridge, state] {
          if (bridge) bridge->sendHostEvent("cloud-storage", Json{{"state", state}});
        },
        Qt::QueuedConnection);
  });
  startUiWatchdogInTestBuilds(ui.page);
  quitOnShutdownRequests(core.platform->shutdownRequests.get(), *quit);

  SetupHook hook = runSetupHook(*app, *guard, core, ui, services, *quit);
  ui.page->load(QUrl(QStringLiteral("app://ui/index.html")));
  ui.window->show();
  const int status = QApplication::exec();
  if (!quit->started()) {
    // The loop ended some other way: still no run may outlive the program.
    auto runs = runner::childPids();
    runs->closeAndStopAll();
    runs->waitAllEnded(runner::kStopGrace + std::chrono::seconds(1));
  }

  shutDown(hook, ui, *cloud, *guard);
  if (restartRequested) {
    if (auto started = startSuccessor(platform::systemProcessLauncher(), successorOf(stableProgram, launchArgs));
        !started) {
      std::cerr << "[Shell] " << started.error() << "\n";
    }
  }
  endProcess(status);
}

}  // namespace vexlo::shell
