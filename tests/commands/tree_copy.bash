# Sourced by the commands tests: copy_tree SOURCE_FOLDER copies the tree as
# a fresh clone has it (no build/, no .git, no installed npm packages) into
# a temporary folder, names it in $copy, and removes it when the script
# exits.
copy_tree() {
    copy=$(mktemp -d)
    trap 'rm -rf "$copy"' EXIT
    tar -C "$1" --exclude=./build --exclude=./.git --exclude=./web/node_modules -cf - . |
        tar -C "$copy" -xf -
}
