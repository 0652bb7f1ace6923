#!/usr/bin/env bash
# clang-format and clang-tidy over our C++ sources. Usage: lint-cpp.sh BUILD_DIR
# (BUILD_DIR holds compile_commands.json). Exits non-zero on any finding.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:?usage: lint-cpp.sh BUILD_DIR}
status=0

mapfile -t format_files < <(git ls-files -co --exclude-standard -- 'src/*.cpp' 'src/*.h' 'src/*.mm' \
  'localcloud/*.cpp' 'localcloud/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'tools/*.h' 'bench/*.cpp')
if ((${#format_files[@]})); then
  clang-format --dry-run --Werror "${format_files[@]}" || status=1
fi

# The Qt-free core is linted with clang-tidy; the checks live in .clang-tidy. A source whose inputs
# are unchanged since it last passed is not checked again (scripts/lint-tidy.mjs says how).
mapfile -t tidy_files < <(git ls-files -co --exclude-standard -- 'src/*.cpp' | grep -v -e '^src/shell/' -e '/macos/' -e '/windows/')
if ((${#tidy_files[@]})); then
  # At low priority: in the test run it shares the machine with the walks, whose waits matter more.
  nice -n 10 node scripts/lint-tidy.mjs "$BUILD_DIR" "${tidy_files[@]}" || status=1
fi
exit $status
