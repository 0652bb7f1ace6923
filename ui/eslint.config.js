// Lint for the page and its tooling. Type-aware rules catch promises that are dropped or handed to
// places that ignore them, the usual way page code loses an error.
import { readdirSync } from "node:fs";
import js from "@eslint/js";
import globals from "globals";
import tseslint from "typescript-eslint";

// One cloud module: the rest of the page reaches Firebase only through src/cloud.
const kFirebaseOnlyInCloud = { group: ["firebase", "firebase/*", "@firebase/*"], message: "Use src/cloud instead." };
// One host module: host commands are named, with their arguments and results typed, once in src/host.
const kInvokeOnlyInHost = {
  regex: "(^|/)host/bridge$",
  importNames: ["invoke"],
  message: "Call the command through its wrapper in src/host (add one there if it is missing).",
};
// logic/ is pure rules with unit tests: it reaches nothing outside itself (screens, widgets, view, host,
// cloud, the page state) and no library that needs a document.
const kLogicIsPure = {
  group: ["../*", "dompurify", "highlight.js", "highlight.js/*", "marked"],
  message: "src/logic stays free of the DOM, the host and the cloud; pass what a rule needs in as values.",
};
// A screen is shown and bound on its own; what two screens share lives outside them (setupCommands.ts).
const kScreensApart = {
  regex: "(^\\./|/screens/)[A-Za-z]+Screen$",
  message: "Screens do not import each other; move what they share into a module of its own.",
};

// Text from Claude and the cloud becomes markup in one place, src/markup (the renderer and the sanitiser
// settings the page and the phone share); everywhere else builds elements and sets textContent.
const kMarkupOnlyInMarkup = {
  group: ["dompurify", "marked", "marked/*"],
  message: "Render Markdown through src/markup/markdown.ts, the one place with the sanitiser's settings.",
};
const kNoMarkupProperties = [
  "error",
  { property: "innerHTML", message: "Build elements, or render through src/markup/markdown.ts." },
  { property: "outerHTML", message: "Build elements, or render through src/markup/markdown.ts." },
  { property: "insertAdjacentHTML", message: "Build elements, or render through src/markup/markdown.ts." },
  { property: "createContextualFragment", message: "Build elements, or render through src/markup/markdown.ts." },
];

// Which folder of src/ may import which. The foundations form a strict order among themselves; each of
// the page's areas may use every foundation and the areas it names. A new arrow is a change here, and a
// folder that is not placed stops the lint.
const kFoundations = {
  logic: [],
  i18n: ["logic"],
  markup: ["logic"],
  host: ["logic"],
  cloud: ["host", "logic"],
  widgets: ["i18n", "logic"],
  view: ["i18n", "logic", "markup", "widgets"],
};
const kAreas = {
  // The session binds the sign-in screens at start-up.
  app: ["screens"],
  screens: ["app", "tabs"],
  composer: ["app", "tabs"],
  tabs: ["app", "composer", "settings"],
  settings: ["app", "composer", "presence", "remote", "tabs"],
  remote: ["app", "composer", "tabs"],
  presence: ["app", "remote"],
  schedules: ["app", "remote"],
  teams: ["app", "remote", "tabs"],
  pairing: ["app"],
  mcp: ["app"],
  update: ["app"],
};
const kMayImport = {
  ...kFoundations,
  ...Object.fromEntries(Object.entries(kAreas).map(([area, uses]) => [area, [...Object.keys(kFoundations), ...uses]])),
};
const kFolders = Object.keys(kMayImport);

const unplaced = readdirSync(new URL("./src", import.meta.url), { withFileTypes: true })
  .filter((d) => d.isDirectory() && !kFolders.includes(d.name))
  .filter((d) => readdirSync(new URL(`./src/${d.name}`, import.meta.url)).some((f) => f.endsWith(".ts")));
if (unplaced.length > 0) {
  throw new Error(`eslint.config.js: place ${unplaced.map((d) => `src/${d.name}`).join(", ")} in the folder matrix`);
}

function layerPattern(folder, allowed = kMayImport[folder]) {
  const banned = kFolders.filter((f) => f !== folder && !allowed.includes(f));
  return {
    group: banned.flatMap((f) => [`../${f}`, `../${f}/*`]),
    message: `src/${folder} imports from ${allowed.join(", ") || "itself only"}: move what both need down a layer, or pass it in.`,
  };
}

// What each folder must not import besides the matrix's arrows.
function ownRestrictions(folder) {
  switch (folder) {
    case "cloud":
      return [];
    case "host":
      return [kFirebaseOnlyInCloud, kMarkupOnlyInMarkup];
    case "markup":
      return [kFirebaseOnlyInCloud, kInvokeOnlyInHost];
    case "logic":
      return [kFirebaseOnlyInCloud, kInvokeOnlyInHost, kLogicIsPure];
    default:
      return [kFirebaseOnlyInCloud, kInvokeOnlyInHost, kMarkupOnlyInMarkup];
  }
}

const restrictImports = (...patterns) => ({
  "no-restricted-imports": ["error", { patterns: patterns.filter((p) => !p.group || p.group.length > 0) }],
});

export default tseslint.config(
  { ignores: ["dist/**", "node_modules/**"] },
  js.configs.recommended,
  {
    files: ["**/*.mjs", "**/*.js"],
    languageOptions: { globals: { ...globals.node } },
  },
  {
    files: ["src/**/*.ts", "tests/**/*.ts"],
    extends: [...tseslint.configs.recommendedTypeChecked],
    languageOptions: {
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
      globals: { ...globals.browser },
    },
    rules: {
      // The host's error convention is a plain text, and the bridge hands it on as the rejection value.
      "@typescript-eslint/prefer-promise-reject-errors": "off",
      "@typescript-eslint/only-throw-error": "off",
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
    },
  },
  // The page's folders as layers. A file gets one list of import restrictions (a later config's list
  // replaces an earlier one), so each area below names every restriction that applies to it.
  {
    files: ["src/**/*.ts"],
    ignores: ["src/markup/**", "src/logic/**/*.test.ts"],
    rules: { "no-restricted-properties": kNoMarkupProperties },
  },
  {
    files: ["src/*.ts"],
    rules: restrictImports(...ownRestrictions("")),
  },
  // logic/ is kept to itself by kLogicIsPure, which the matrix's arrows would only repeat.
  ...kFolders.map((folder) => ({
    files: [`src/${folder}/**/*.ts`],
    rules: restrictImports(...ownRestrictions(folder), ...(folder === "logic" ? [] : [layerPattern(folder)])),
  })),
  {
    // A rule's test may hold it against the real renderer and the real texts.
    files: ["src/logic/**/*.test.ts"],
    rules: restrictImports(kFirebaseOnlyInCloud, kInvokeOnlyInHost, layerPattern("logic", ["i18n", "markup"])),
  },
  {
    // setupScreens.ts is not a screen: it wires the three set-up screens together and into the session.
    files: ["src/screens/**/*.ts"],
    ignores: ["src/screens/setupScreens.ts"],
    rules: restrictImports(...ownRestrictions("screens"), layerPattern("screens"), kScreensApart),
  },
  {
    files: ["src/**/*.test.ts", "tests/**/*.ts"],
    languageOptions: { globals: { ...globals.node } },
    rules: {
      // node:test's describe/test return promises that the runner itself tracks.
      "@typescript-eslint/no-floating-promises": "off",
    },
  },
);
