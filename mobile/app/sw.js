// The phone client's service worker: keeps the app shell (the page, its script and stylesheet, the
// manifest and the icons) so the installed client opens without the network, and shows the notices
// the desktop pushes. Cloud requests (documents, sign-in, files) are never cached: they always go to
// the network. The build writes the shell's file names and a version into the two lines below.
const kShell = /* vexlo:shell */ [];
const kCache = /* vexlo:cache */ "vexlo-shell";

self.addEventListener("install", (event) => {
  event.waitUntil(
    caches
      .open(kCache)
      .then((cache) => cache.addAll(kShell))
      .then(() => self.skipWaiting()),
  );
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((keys) => Promise.all(keys.filter((k) => k.startsWith("vexlo-shell") && k !== kCache).map((k) => caches.delete(k))))
      .then(() => self.clients.claim()),
  );
});

const scope = () => new URL(self.registration.scope);

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  if (url.origin !== scope().origin || !url.pathname.startsWith(scope().pathname)) return;
  if (request.mode === "navigate") {
    // The page itself: the newest from the network, the kept one when there is none.
    event.respondWith(fetch(request).catch(() => caches.match(new URL("./", scope()).href)));
    return;
  }
  const relative = url.pathname.slice(scope().pathname.length);
  if (!kShell.includes(relative)) return;
  event.respondWith(caches.match(request).then((kept) => kept ?? fetch(request)));
});

/** A notice's fields, checked: the payload comes from the push service. */
function readNotice(data) {
  let value;
  try {
    value = data ? data.json() : {};
  } catch {
    value = { body: data ? data.text() : "" };
  }
  if (value === null || typeof value !== "object") value = {};
  const text = (v, max) => (typeof v === "string" ? v.slice(0, max) : "");
  return {
    title: text(value.title, 120) || "vexlo",
    body: text(value.body, 400),
    projectId: /^[A-Za-z0-9_-]{1,128}$/.test(value.projectId ?? "") ? value.projectId : "",
    tag: text(value.tag, 64),
  };
}

self.addEventListener("push", (event) => {
  const notice = readNotice(event.data);
  event.waitUntil(
    self.registration.showNotification(notice.title, {
      body: notice.body,
      tag: notice.tag || notice.projectId || "vexlo",
      icon: "icon-192.png",
      badge: "icon-192.png",
      data: { projectId: notice.projectId },
    }),
  );
});

self.addEventListener("notificationclick", (event) => {
  event.notification.close();
  const projectId = event.notification.data?.projectId ?? "";
  const target = new URL(projectId ? `./#/p/${encodeURIComponent(projectId)}` : "./", scope()).href;
  event.waitUntil(
    self.clients.matchAll({ type: "window", includeUncontrolled: true }).then((windows) => {
      const open = windows.find((w) => w.url.startsWith(scope().href));
      if (open) return open.navigate(target).then((w) => (w ?? open).focus());
      return self.clients.openWindow(target);
    }),
  );
});
