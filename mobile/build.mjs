// Bundles the phone client into a folder the local cloud (or a hosting service) serves at /mobile/:
// index.html, one script and one stylesheet with content-hashed names. esbuild and the Firebase SDK
// come from ui/node_modules, so the client needs no install of its own.
import path from "node:path";
import { fileURLToPath } from "node:url";
import { bundleClient, outdirArgument, uiModules } from "../scripts/web/bundle.mjs";

const root = path.dirname(fileURLToPath(import.meta.url));

const { js, css } = await bundleClient({
  root,
  dist: outdirArgument(process.argv, path.join(root, "dist")),
  entry: "mobile",
  target: ["chrome100", "safari15", "firefox100"],
  // Relative addresses: the folder may be served under any prefix.
  assetPrefix: "",
  scriptAttributes: "defer",
  nodePaths: [uiModules],
});
console.log(`[mobile] ${js}, ${css}`);
