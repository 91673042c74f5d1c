#!/usr/bin/env bash
# Libraries taken from the folder a program is started in:
#   runpath_test.sh check                          runpath-check.py over small libraries and
#                                                  programs linked here with each kind of search path
#   runpath_test.sh planted <program> [<argument>...]
#                                                  the program started from a folder that holds a
#                                                  library named like one it needs, once for each
#                                                  such name: the planted library must not be loaded
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "runpath_test.sh: $*" >&2; exit 1; }
cc=${CC:-cc}

case "${1:-}" in
check)
    echo 'int shared(void) { return 1; }' >"$work/shared.c"
    echo 'int main(void) { return 0; }' >"$work/main.c"
    # kind|search path|new (RUNPATH) or old (RPATH) tag|the entry the check must name, or nothing
    cases=(
        "library|/opt/casino/lib|new|"
        "library|\$ORIGIN|new|"
        "library|\$ORIGIN/../lib:/usr/lib/casino|new|"
        "library|\${ORIGIN}/plugins|old|"
        "library|/opt/casino/lib:|new|an empty entry"
        "library|/opt/a::/opt/b|new|an empty entry"
        "library|.|new|the entry '.'"
        "library|.|old|the entry '.'"
        "library|lib|new|the relative entry 'lib'"
        "library|../lib|old|the relative entry '../lib'"
        "library|\$ORIGINAL/lib|new|the relative entry '\$ORIGINAL/lib'"
        "program|/opt/casino/lib:\$ORIGIN/../lib|new|"
        "program|/opt/casino/lib:|new|an empty entry"
        "fixed program|bin/../lib|old|the relative entry 'bin/../lib'"
    )
    n=0
    for entry in "${cases[@]}"; do
        IFS='|' read -r kind path tag expected <<<"$entry"
        n=$((n + 1))
        folder=$work/case$n
        mkdir -p "$folder"
        flags=(-Wl,-rpath,"$path" -Wl,--"$([ "$tag" = new ] && echo enable || echo disable)"-new-dtags)
        case "$kind" in
            library) "$cc" -shared -fPIC "${flags[@]}" -o "$folder/libshared.so" "$work/shared.c" ;;
            program) "$cc" -fPIE -pie "${flags[@]}" -o "$folder/program" "$work/main.c" ;;
            "fixed program") "$cc" -fno-pie -no-pie "${flags[@]}" -o "$folder/program" "$work/main.c" ;;
        esac
        # Links and other files beside them are passed over.
        ln -s /nowhere "$folder/dangling"
        echo "text" >"$folder/notes.txt"
        status=0
        python3 "$here/../runpath-check.py" "$folder" >"$folder.out" 2>&1 || status=$?
        what="$kind with $([ "$tag" = new ] && echo RUNPATH || echo RPATH) [$path]"
        if [ -z "$expected" ]; then
            [ $status -eq 0 ] || { cat "$folder.out"; fail "the check refused a $what"; }
        else
            [ $status -eq 1 ] || { cat "$folder.out"; fail "the check passed a $what (status $status)"; }
            grep -qF "$folder/" "$folder.out" && grep -qF "has $expected" "$folder.out" ||
                { cat "$folder.out"; fail "the check did not name the file and $expected of a $what"; }
        fi
    done
    status=0
    python3 "$here/../runpath-check.py" "$work/missing" 2>/dev/null || status=$?
    [ $status -eq 2 ] || fail "a missing folder passed the check (status $status)"
    ;;
planted)
    [ $# -ge 2 ] || { echo "usage: runpath_test.sh planted <program> [<argument>...]" >&2; exit 2; }
    program=$(realpath "$2")
    shift 2
    build=$(dirname "$(dirname "$program")")
    # The planted library says it was loaded, and from where, before anything else of the program runs.
    cat >"$work/planted.c" <<C
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>
__attribute__((constructor)) static void planted(void)
{
    Dl_info info;
    char const* name = dladdr((void*)planted, &info) && info.dli_fname ? info.dli_fname : "?";
    int const fd = open("$work/loaded", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (write(fd, name, strlen(name)) < 0 || write(fd, "\n", 1) < 0) {}
    close(fd);
}
C
    "$cc" -shared -fPIC -o "$work/planted.so" "$work/planted.c"
    # Its constructor runs when it is loaded at all.
    (cd "$work" && env LD_PRELOAD="$work/planted.so" true)
    [ -s "$work/loaded" ] || fail "the planted library's constructor writes nothing"
    rm -f "$work/loaded"

    # The libraries the program takes from outside the build, by the names it asks for.
    names=()
    while read -r name arrow path _; do
        [ "$arrow" = "=>" ] && [ "${path#"$build"/}" = "$path" ] && names+=("$name")
    done < <(ldd "$program")
    [ ${#names[@]} -gt 0 ] || fail "ldd lists no library of $program outside $build"
    mkdir -p "$work/data"
    start() {
        local folder=$1
        shift
        (cd "$folder" && env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR XDG_DATA_HOME="$work/data" \
            PLATFORM_NONINTERACTIVE=1 "$program" "$@") </dev/null >"$folder.out" 2>&1
    }
    # Started from a folder of its own, the program finds its libraries: a program that cannot
    # start loads no planted library either.
    mkdir -p "$work/start/nothing"
    status=0
    start "$work/start/nothing" "$@" || status=$?
    if [ $status -eq 127 ] || grep -q 'error while loading shared libraries' "$work/start/nothing.out"; then
        cat "$work/start/nothing.out" >&2
        fail "$program does not start (status $status)"
    fi
    # One name at a time: a planted stand-in of the C++ runtime stops the loader before any
    # constructor runs if another one is loaded with it.
    for name in "${names[@]}"; do
        folder=$work/start/$name
        mkdir -p "$folder"
        cp "$work/planted.so" "$folder/$name"
        start "$folder" "$@" || true
    done
    if [ -e "$work/loaded" ]; then
        cat "$work/loaded" >&2
        fail "$program started from another folder loaded the libraries above from there"
    fi
    echo "runpath_test.sh: $program loaded none of ${#names[@]} libraries planted in the folder it was started from"
    ;;
*)
    echo "usage: runpath_test.sh check | planted <program> [<argument>...]" >&2
    exit 2
    ;;
esac
