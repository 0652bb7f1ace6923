// A Secret Service that never answers: it owns org.freedesktop.secrets on the
// session bus and drops every method call sent to it, which is how a keyring
// daemon stuck behind a prompt nobody answers looks to its clients. Prints
// "ready" once the name is its own; runs until killed.

#include <gio/gio.h>

#include <cstdio>

namespace {

GDBusMessage* dropCalls(GDBusConnection* /*bus*/, GDBusMessage* message, gboolean incoming, gpointer /*data*/) {
  if (incoming != FALSE && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
    g_object_unref(message);
    return nullptr;
  }
  return message;
}

void acquired(GDBusConnection* /*bus*/, const gchar* /*name*/, gpointer /*data*/) {
  std::puts("ready");
  std::fflush(stdout);
}

void lost(GDBusConnection* /*bus*/, const gchar* name, gpointer loop) {
  std::fprintf(stderr, "silent_secret_service: could not own %s\n", name);
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
}

}  // namespace

int main() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::fprintf(stderr, "silent_secret_service: no session bus: %s\n", error != nullptr ? error->message : "");
    return 1;
  }
  g_dbus_connection_add_filter(bus, dropCalls, nullptr, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_bus_own_name_on_connection(bus, "org.freedesktop.secrets", G_BUS_NAME_OWNER_FLAGS_NONE, acquired, lost, loop,
                               nullptr);
  g_main_loop_run(loop);
  return 1;
}
