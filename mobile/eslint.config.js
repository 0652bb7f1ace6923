// Lint for the phone client, with the page's tools (ui/node_modules) and the same type-aware rules.
import { createRequire } from "node:module";

const require = createRequire(new URL("../ui/package.json", import.meta.url));
const { default: js } = await import(require.resolve("@eslint/js"));
const { default: globals } = await import(require.resolve("globals"));
const { default: tseslint } = await import(require.resolve("typescript-eslint"));

export default tseslint.config(
  { ignores: ["dist/**"] },
  js.configs.recommended,
  {
    files: ["**/*.mjs", "**/*.js"],
    languageOptions: { globals: { ...globals.node } },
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
      // Text from documents reaches the page only through textContent.
      "no-restricted-properties": [
        "error",
        { property: "innerHTML", message: "Use textContent." },
        { property: "outerHTML", message: "Use textContent." },
        { property: "insertAdjacentHTML", message: "Use textContent." },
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
    // The cloud modules: screens reach Firebase only through src/cloud.ts and the src/*Cloud.ts modules.
    files: ["src/**/*.ts"],
    ignores: ["src/cloud.ts", "src/desktopsCloud.ts", "src/pinsCloud.ts", "src/approvalsCloud.ts"],
    rules: {
      "no-restricted-imports": [
        "error",
        { patterns: [{ group: ["firebase", "firebase/*", "@firebase/*"], message: "Use src/cloud.ts instead." }] },
      ],
    },
  },
);
