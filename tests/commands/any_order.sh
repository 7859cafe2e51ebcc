#!/usr/bin/env bash
# The README's commands in the order run, bench, test, web, run on a clean
# copy of the tree, each only configuring (CONFIGURE_ONLY=1). After each,
# every folder the command builds in must be set up to build what it
# needs, and no command may change a folder that another one set up: each
# build's cache must stay as its first configuration left it.
#   any_order.sh SOURCE_FOLDER
set -euo pipefail

source_folder=$1
source "$(dirname "$0")/tree_copy.bash"
copy_tree "$source_folder"
cd "$copy"

# command: the folders it builds in, each with targets it needs there.
declare -A needs=(
    [scripts/run]="host:PROGRAM1,PROGRAM2,PROGRAM3"
    [bench/run]="host:PROGRAM1 tests:dos-measure,bare,pty-measure dos:PROGRAM1 windows:PROGRAM1
        tests:console_driver"
    [scripts/test]="tests:dos,dos-O2,host,windows,packages_test,dos-measure,windows_run_test
        tests:console_driver dos:package,floppy,dos_helpers,web_page dos-O2:PROGRAM1 host:package
        windows:package"
    [scripts/web]="dos:PROGRAM1,dos_helpers,web_page"
)

declare -A first_cache=()
failures=0

# A cache's settings, less its comments: CMake rewrites those on a
# reconfigure (a preset's toolchain file is described differently).
cache_entries() {
    grep -v -e '^//' -e '^#' -e '^$' "$1"
}

fail() {
    echo "after $1: $2" >&2
    failures=$((failures + 1))
}

for command in scripts/run bench/run scripts/test scripts/web scripts/run; do
    if ! output=$(CONFIGURE_ONLY=1 "$command" 2>&1); then
        fail "$command" "it failed:"$'\n'"$output"
        continue
    fi
    for need in ${needs[$command]}; do
        folder=build/${need%%:*}
        targets=$(cmake --build "$folder" --target help 2>/dev/null || true)
        IFS=, read -ra wanted <<<"${need#*:}"
        for target in "${wanted[@]}"; do
            grep -qw -- "$target" <<<"$targets" || fail "$command" "$folder cannot build $target"
        done
    done
    for cache in build/*/CMakeCache.txt; do
        entries=$(cache_entries "$cache")
        if [[ -z ${first_cache[$cache]:-} ]]; then
            first_cache[$cache]=$entries
        elif [[ ${first_cache[$cache]} != "$entries" ]]; then
            # diff's status 1, which pipefail would make the script's, is the
            # difference itself.
            changes=$(diff <(echo "${first_cache[$cache]}") <(echo "$entries") | head -n 10 || true)
            fail "$command" "$cache changed:"$'\n'"$changes"
            first_cache[$cache]=$entries
        fi
    done
done
exit $((failures > 0))
