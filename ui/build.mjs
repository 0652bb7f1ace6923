// Bundles the page for the host's web view (Chromium 102) into dist/: index.html plus content-hashed
// assets. The host compiles dist/ into the program, so the output must be self-contained.
import path from "node:path";
import { fileURLToPath } from "node:url";
import { bundleClient, outdirArgument } from "../scripts/web/bundle.mjs";

const root = path.dirname(fileURLToPath(import.meta.url));
// The product web site forms the continue address of account e-mails; a deployment setting.
const siteUrl = process.env.VEXLO_SITE_URL ?? "https://vexlo.app";

const { js, css } = await bundleClient({
  root,
  // `--outdir=DIR` builds elsewhere (tests use their own copy); the host compiles in ui/dist.
  dist: outdirArgument(process.argv, path.join(root, "dist")),
  entry: "app",
  target: "chrome102",
  // The host serves the page at the root of its own origin.
  assetPrefix: "/",
  define: { __VEXLO_SITE_URL__: JSON.stringify(siteUrl) },
});
console.log(`[build] ${js}, ${css}`);
