#!/usr/bin/env bash
# The tests build brings the other presets' builds up to date: on a copy of
# the tree as a fresh clone has it, building the tests preset's dos target
# configures build/dos and builds there the executables, the helpers and
# the page, whose npm packages land in the build, not in web/; after a
# one-byte edit to a literal text of the sequence, the same build makes
# executables that hold the new text, not the old.
#   edit_reaches_builds.sh SOURCE_FOLDER
set -euo pipefail

source_folder=$1
source "$(dirname "$0")/tree_copy.bash"
copy_tree "$source_folder"
cd "$copy"

build_dos() {
    cmake --build --preset tests --target dos -j 4 >build.log 2>&1 || { cat build.log >&2; exit 1; }
}
# Whether every executable holds the text, and none the other.
executables_hold() {
    for program in build/dos/PROGRAM{1,2,3}.EXE; do
        if ! grep -qF "$1" "$program" || grep -qF "$2" "$program"; then
            echo "$program does not hold \"$1\" alone" >&2
            return 1
        fi
    done
}

cmake --preset tests >/dev/null
build_dos
executables_hold "NOW EXECUTING" "NOW EXECUTINF"
for file in build/dos/page/programs.jsdos build/dos/tools/dos/PAGERUN.COM; do
    [[ -s $file ]] || { echo "no $file" >&2; exit 1; }
done
[[ ! -e web/node_modules ]] || { echo "the build installed npm packages in web/" >&2; exit 1; }

sed -i 's/"NOW EXECUTING PROGRAM"/"NOW EXECUTINF PROGRAM"/' sequence/sequence.cpp
grep -qF '"NOW EXECUTINF PROGRAM"' sequence/sequence.cpp || { echo "sequence.cpp has another text now" >&2; exit 1; }
build_dos
executables_hold "NOW EXECUTINF" "NOW EXECUTING"
