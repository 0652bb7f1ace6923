// Bundles the phone client into a folder the local cloud (or a hosting service) serves at /mobile/:
// index.html, one script and one stylesheet with content-hashed names. esbuild and the Firebase SDK
// come from ui/node_modules, so the client needs no install of its own.
import { readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { bundleClient, outdirArgument, uiModules } from "../scripts/web/bundle.mjs";
import { iconPng } from "./app/icons.mjs";

const root = path.dirname(fileURLToPath(import.meta.url));

const dist = outdirArgument(process.argv, path.join(root, "dist"));
const { js, css } = await bundleClient({
  root,
  dist,
  entry: "mobile",
  target: ["chrome100", "safari15", "firefox100"],
  // Relative addresses: the folder may be served under any prefix.
  assetPrefix: "",
  scriptAttributes: "defer",
  nodePaths: [uiModules],
});

// Installable: a manifest, icons, and a service worker that keeps the shell. Browsers run service
// workers only on a trusted origin (HTTPS, or this machine), and the client registers it only there.
const manifest = {
  name: "vexlo",
  short_name: "vexlo",
  description: "Claude Code on your desktop, from your phone",
  start_url: "./",
  scope: "./",
  display: "standalone",
  background_color: "#14161a",
  theme_color: "#14161a",
  icons: [
    { src: "icon-192.png", sizes: "192x192", type: "image/png", purpose: "any" },
    { src: "icon-512.png", sizes: "512x512", type: "image/png", purpose: "any" },
    { src: "icon-maskable-512.png", sizes: "512x512", type: "image/png", purpose: "maskable" },
  ],
};
await writeFile(path.join(dist, "manifest.webmanifest"), JSON.stringify(manifest, null, 2));
await writeFile(path.join(dist, "icon-192.png"), iconPng(192));
await writeFile(path.join(dist, "icon-512.png"), iconPng(512));
await writeFile(path.join(dist, "icon-maskable-512.png"), iconPng(512, { maskable: true }));
const shell = ["", "index.html", js, css, "manifest.webmanifest", "icon-192.png", "icon-512.png"];
const version = path.basename(js, ".js").split("-").at(-1);
const worker = (await readFile(path.join(root, "app/sw.js"), "utf8"))
  .replace("/* vexlo:shell */ []", JSON.stringify(shell))
  .replace('/* vexlo:cache */ "vexlo-shell"', JSON.stringify(`vexlo-shell-${version}`));
if (worker.includes("vexlo:")) throw new Error("sw.js still holds a build placeholder");
await writeFile(path.join(dist, "sw.js"), worker);
console.log(`[mobile] ${js}, ${css}, sw.js (shell ${version})`);
