// Lint for the phone client, with the page's tools (ui/node_modules) and the same type-aware rules.
import { createRequire } from "node:module";

const require = createRequire(new URL("../ui/package.json", import.meta.url));
const { default: js } = await import(require.resolve("@eslint/js"));
const { default: globals } = await import(require.resolve("globals"));
const { default: tseslint } = await import(require.resolve("typescript-eslint"));

// The client's folders as layers, the way the page draws them. A file gets one list of import
// restrictions (a later config's list replaces an earlier one), so each area names all that apply.
// Screens reach Firebase only through src/cloud.ts and the src/*Cloud.ts modules.
const kFirebaseOnlyInCloud = { group: ["firebase", "firebase/*", "@firebase/*"], message: "Use src/cloud.ts instead." };
// Models are pure rules over documents, unit-tested without a browser: no DOM, cloud, screen or renderer.
const kModelsArePure = {
  regex: "^\\./(dom|router|cloud|[A-Za-z]+Cloud|main)$|^\\./(screens|views)/|^(dompurify|marked|highlight\\.js)(/|$)",
  message: "Models stay free of the DOM, the cloud and the screens; pass what a rule needs in as values.",
};
// A screen is shown by the router on its own; what two screens share lives in src/views/.
const kScreensApart = {
  regex: "^\\./[A-Za-z]+$|/screens/[A-Za-z]+$",
  message: "Screens do not import each other; move what they share into src/views/.",
};
const kViewsBelowScreens = { regex: "/screens/", message: "Views are parts of screens and do not import them." };
// Markup only through the renderer the page and the phone share (ui/src/markup/markdown.ts), which
// holds the sanitiser's settings; the phone has no renderer of its own.
const kMarkupThroughSharedRenderer = {
  group: ["dompurify", "marked", "marked/*", "highlight.js", "highlight.js/*"],
  message: "Render Markdown through ui/src/markup/markdown.ts, the one place with the sanitiser's settings.",
};
const restrictImports = (...patterns) => ({ "no-restricted-imports": ["error", { patterns }] });

export default tseslint.config(
  { ignores: ["dist/**"] },
  js.configs.recommended,
  {
    files: ["**/*.mjs", "**/*.js"],
    languageOptions: { globals: { ...globals.node } },
  },
  {
    files: ["app/sw.js"],
    languageOptions: { globals: { ...globals.serviceworker } },
  },
  {
    files: ["src/**/*.ts"],
    extends: [...tseslint.configs.recommendedTypeChecked],
    languageOptions: {
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
      globals: { ...globals.browser },
    },
    rules: {
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
      // Text from documents reaches the page only through textContent, or as Markdown through the
      // shared renderer (ui/src/markup/markdown.ts, linted with the page), never as markup here.
      "no-restricted-properties": [
        "error",
        { property: "innerHTML", message: "Use textContent, or renderMarkdownFragment for Markdown." },
        { property: "outerHTML", message: "Use textContent, or renderMarkdownFragment for Markdown." },
        { property: "insertAdjacentHTML", message: "Use textContent, or renderMarkdownFragment for Markdown." },
        { property: "createContextualFragment", message: "Use textContent, or renderMarkdownFragment for Markdown." },
      ],
    },
  },
  {
    files: ["src/**/*.test.ts"],
    languageOptions: { globals: { ...globals.node } },
    // node:test's test() returns a promise that the runner itself tracks.
    rules: { "@typescript-eslint/no-floating-promises": "off" },
  },
  {
    files: ["src/**/*.ts"],
    rules: restrictImports(kMarkupThroughSharedRenderer),
  },
  {
    files: ["src/**/*.ts"],
    ignores: ["src/cloud.ts", "src/*Cloud.ts"],
    rules: restrictImports(kFirebaseOnlyInCloud, kMarkupThroughSharedRenderer),
  },
  {
    files: ["src/model.ts", "src/*Model.ts"],
    rules: restrictImports(kFirebaseOnlyInCloud, kModelsArePure),
  },
  {
    files: ["src/screens/**/*.ts"],
    rules: restrictImports(kFirebaseOnlyInCloud, kMarkupThroughSharedRenderer, kScreensApart),
  },
  {
    files: ["src/views/**/*.ts"],
    rules: restrictImports(kFirebaseOnlyInCloud, kMarkupThroughSharedRenderer, kViewsBelowScreens),
  },
);
