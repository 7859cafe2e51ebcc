#!/usr/bin/env bash
# Builds the fourteen downloads twice, from two clones of one revision at
# different paths, and wants the same bytes from both. The first clone is
# made and built under umask 022 in UTC with SOURCE_DATE_EPOCH set to the
# revision's commit time; the second under umask 077 at UTC+14, without it
# (so the build falls back on the commit's time itself), and three days
# ahead of the clock, under faketime (Debian package faketime).
#   tests/reproducible/same_downloads.sh
# The revision is this checkout's files as they are now, committed or not
# (all that git does not ignore): the last commit when nothing has changed,
# else a commit of them made for the check. Both clones are built at once,
# each preset with JOBS jobs (default 2).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${JOBS:-2}
command -v faketime >/dev/null || { echo "faketime not found (Debian package faketime)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/same-downloads.XXXXXX")
# With KEEP set, the two clones are left there for a closer look.
trap 'kill $(jobs -p) 2>/dev/null || true; wait; [[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT

# Through an index of its own, so that the checkout's is left alone.
export GIT_INDEX_FILE=$work/index
git -C "$source_dir" read-tree HEAD
git -C "$source_dir" add --all
tree=$(git -C "$source_dir" write-tree)
revision=$(git -C "$source_dir" rev-parse HEAD)
if [[ $tree != $(git -C "$source_dir" rev-parse "HEAD^{tree}") ]]; then
    revision=$(git -C "$source_dir" commit-tree -p HEAD -m "the working tree, for a check" "$tree")
fi
unset GIT_INDEX_FILE
commit_time=$(git -C "$source_dir" log -1 --format=%ct "$revision")

# What each clone makes, relative to its top.
downloads=(
    build/dos/PROGRAM1.EXE build/dos/PROGRAM2.EXE build/dos/PROGRAM3.EXE
    build/dos/PROGRAMS.IMG build/dos/PROGRAMS.ZIP
    build/host/PROGRAM1 build/host/PROGRAM2 build/host/PROGRAM3
    build/host/programs_1.0.0_amd64.deb
    build/windows/PROGRAM1.EXE build/windows/PROGRAM2.EXE build/windows/PROGRAM3.EXE
    build/windows/programs-1.0.0-win64.zip
    build/dos/page/programs.jsdos)

# build_downloads CLONE: clones the revision there and builds the three
# packaging presets side by side, the page's bundle with the DOS build.
build_downloads() {
    local clone=$1 preset
    local -A targets=([dos]="package web_page" [host]=package [windows]=package)
    git clone --quiet --shared --no-checkout "$source_dir" "$clone"
    git -C "$clone" checkout --quiet --detach "$revision"
    cd "$clone"
    for preset in dos host windows; do
        # shellcheck disable=SC2086 # the targets are words
        { cmake --preset "$preset" && cmake --build --preset "$preset" -j "$jobs" --target ${targets[$preset]}; } \
            >"build-$preset.log" 2>&1 || { cat "build-$preset.log"; exit 1; } &
    done
    wait -n && wait -n && wait -n
}

(umask 022; export TZ=UTC SOURCE_DATE_EPOCH=$commit_time; build_downloads "$work/first") &
first=$!
(umask 077; export TZ=Pacific/Kiritimati; unset SOURCE_DATE_EPOCH; faketime -f +3d bash -c "$(declare -p source_dir revision jobs); \
    $(declare -f build_downloads); build_downloads '$work/second/clone'") &
second=$!
wait "$first" && wait "$second"

differing=0
for file in "${downloads[@]}"; do
    if ! cmp "$work/first/$file" "$work/second/clone/$file"; then
        differing=$((differing + 1))
    fi
done
if ((differing)); then
    echo "$differing of ${#downloads[@]} downloads differ between the two builds" >&2
    exit 1
fi
echo "the ${#downloads[@]} downloads are the same in both builds"
