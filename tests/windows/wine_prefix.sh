#!/bin/sh
# The suite's Wine prefix: made afresh, with a wineserver that stays up for
# the whole run, or that server stopped at its end.
#   wine_prefix.sh setup|cleanup PREFIX
# Wine's processes outlive the command that starts them and keep what they
# were given open: their input and output are /dev/null or a log file, so
# that CTest does not wait on them.
set -eu
action=$1
prefix=$2
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

stop_server() {
    if [ -d "$prefix" ]; then
        wineserver -k </dev/null >/dev/null 2>&1 || true
        wineserver -w </dev/null >/dev/null 2>&1 || true
    fi
}

case $action in
setup)
    stop_server
    rm -rf "$prefix"
    log=$prefix.log
    # wineboot's own server is stopped once the prefix is written, and a
    # persistent one started in its place: with the persistent one started
    # first, each console program ended seconds late.
    if ! { wineboot -i && stop_server && wineserver -p; } </dev/null >"$log" 2>&1; then
        echo "could not make the Wine prefix $prefix:" >&2
        cat "$log" >&2
        exit 1
    fi
    ;;
cleanup)
    stop_server
    ;;
*)
    echo "usage: $0 setup|cleanup PREFIX" >&2
    exit 2
    ;;
esac
