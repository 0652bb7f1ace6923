#include "platform/windows/shutdown_windows.h"

#include <windows.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

namespace vexlo::platform {

namespace {

// How long a session end or a console close is held while the program
// quits; its orderly quit ends the process well before.
constexpr DWORD kHoldMs = 12000;

std::mutex g_mutex;
ShutdownRequests::Handler g_handler;
int g_count = 0;

void dispatch(const char* cause) {
  ShutdownRequests::Handler handler;
  int count = 0;
  {
    std::lock_guard lock(g_mutex);
    handler = g_handler;
    count = ++g_count;
  }
  if (handler) handler(ShutdownRequest{count, 0, cause});
}

// Called by the system on a thread it creates for the purpose.
BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      dispatch("Ctrl+C");
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // Returning lets the system end the process: hold until the quit has.
      dispatch("console closed");
      Sleep(kHoldMs);
      return TRUE;
    default:
      return FALSE;
  }
}

LRESULT CALLBACK onWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      if (wParam != FALSE) {
        ShutdownBlockReasonCreate(window, L"Stopping Claude Code runs");
        dispatch("session end");
        Sleep(kHoldMs);
      }
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// Creates the hidden window and pumps its messages for the rest of the
// process. Answers whether the window exists.
void runListenerWindow(std::promise<bool> created) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = onWindowMessage;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = L"VexloSessionEndListener";
  RegisterClassW(&windowClass);
  // A top-level window (never shown): message-only windows get no session end.
  HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"vexlo", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                instance, nullptr);
  created.set_value(window != nullptr);
  if (window == nullptr) return;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace

Status WindowsShutdownRequests::start(Handler handler) {
  {
    std::lock_guard lock(g_mutex);
    if (g_handler) return makeError("shutdown requests are already watched");
    g_handler = std::move(handler);
  }
  if (SetConsoleCtrlHandler(onConsoleEvent, TRUE) == FALSE) {
    return makeError("Failed to watch the console (error " + std::to_string(GetLastError()) + ")");
  }
  std::promise<bool> created;
  auto window = created.get_future();
  std::thread(runListenerWindow, std::move(created)).detach();
  if (!window.get()) return makeError("Failed to create the window that hears the session end");
  return okStatus();
}

}  // namespace vexlo::platform
