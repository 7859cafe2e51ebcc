#!/usr/bin/env bash
# any_order.sh names a cache that a command changed, with the change,
# rather than ending without a word: on a copy of the tree whose
# scripts/test configures with a setting of its own.
#   changed_cache.sh SOURCE_FOLDER
set -euo pipefail

source_folder=$1
source "$(dirname "$0")/tree_copy.bash"
copy_tree "$source_folder"
sed -i 's|cmake --preset tests >/dev/null|cmake --preset tests -DSET_BY_SCRIPTS_TEST=1 >/dev/null|' \
    "$copy/scripts/test"
grep -q SET_BY_SCRIPTS_TEST "$copy/scripts/test" || { echo "scripts/test configures differently now" >&2; exit 1; }

if output=$(bash "$source_folder/tests/commands/any_order.sh" "$copy" 2>&1); then
    echo "any_order.sh passed although scripts/test changed the caches" >&2
    exit 1
fi
if ! grep -q '^after scripts/test: build/tests/CMakeCache.txt changed:$' <<<"$output" ||
    ! grep -q '^> SET_BY_SCRIPTS_TEST:UNINITIALIZED=1$' <<<"$output"; then
    echo "any_order.sh did not name the change; it wrote:"$'\n'"$output" >&2
    exit 1
fi
