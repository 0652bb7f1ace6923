// Lint for the page and its tooling. Type-aware rules catch promises that are dropped or handed to
// places that ignore them, the usual way page code loses an error.
import js from "@eslint/js";
import globals from "globals";
import tseslint from "typescript-eslint";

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
  {
    // One cloud module: the rest of the page reaches Firebase only through src/cloud.
    files: ["src/**/*.ts"],
    ignores: ["src/cloud/**"],
    rules: {
      "no-restricted-imports": [
        "error",
        { patterns: [{ group: ["firebase", "firebase/*", "@firebase/*"], message: "Use src/cloud instead." }] },
      ],
    },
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
