// Lint for the page and its tooling. Type-aware rules catch promises that are dropped or handed to
// places that ignore them, the usual way page code loses an error.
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

const restrictImports = (...patterns) => ({ "no-restricted-imports": ["error", { patterns }] });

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
    files: ["src/**/*.ts"],
    ignores: ["src/cloud/**", "src/host/**", "src/markup/**"],
    rules: restrictImports(kFirebaseOnlyInCloud, kInvokeOnlyInHost, kMarkupOnlyInMarkup),
  },
  {
    files: ["src/markup/**/*.ts"],
    rules: restrictImports(kFirebaseOnlyInCloud, kInvokeOnlyInHost),
  },
  {
    files: ["src/host/**/*.ts"],
    rules: restrictImports(kFirebaseOnlyInCloud, kMarkupOnlyInMarkup),
  },
  {
    // Tests may hold a rule against the real thing (the cut points against the Markdown renderer).
    files: ["src/logic/**/*.ts"],
    ignores: ["src/logic/**/*.test.ts"],
    rules: restrictImports(kFirebaseOnlyInCloud, kInvokeOnlyInHost, kLogicIsPure),
  },
  {
    // A rule's test may hold it against the real renderer.
    files: ["src/logic/**/*.test.ts"],
    rules: restrictImports(kFirebaseOnlyInCloud, kInvokeOnlyInHost),
  },
  {
    // setupScreens.ts is not a screen: it wires the three set-up screens together and into the session.
    files: ["src/screens/**/*.ts"],
    ignores: ["src/screens/setupScreens.ts"],
    rules: restrictImports(kFirebaseOnlyInCloud, kInvokeOnlyInHost, kMarkupOnlyInMarkup, kScreensApart),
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
