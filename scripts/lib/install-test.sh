#!/usr/bin/env bash
# The libraries as an outside program meets them: a build installed into a prefix of its own,
# and builds that see that prefix alone. The tests of the top-level CMakeLists.txt run it:
#   install-test.sh install  --build <build folder> --source <source folder> --prefix <prefix>
#   install-test.sh example  --prefix <prefix> --work <folder> --project <examples/tablegame> [options]
#   install-test.sh headers  --prefix <prefix> --work <folder> --headers <list> [options]
#   install-test.sh bare     --prefix <prefix> --work <folder> [options]
# Options of the builds: --cxx <compiler> and --flags "<compiler flags>" (a sanitizer build's
# libraries need its runtime in the program too). The list of headers holds a line
# "<library> <header>" for each header the build installs.
set -euo pipefail

mode=$1
shift
build="" source="" prefix="" work="" project="" headers="" cxx=c++ flags=""
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2 ;;
        --source) source=$2 ;;
        --prefix) prefix=$2 ;;
        --work) work=$2 ;;
        --project) project=$2 ;;
        --headers) headers=$2 ;;
        --cxx) cxx=$2 ;;
        --flags) flags=$2 ;;
        *) echo "install-test.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
fail() { echo "install-test.sh: $*" >&2; exit 1; }
jobs=${CASINO_JOBS:-2}
libraries=(platform platform_window platform_audio groundwork groundwork_sound xml config wirelink db timer common feltscene lobbyware hubframe)

# A CMake project configured against the prefix alone, with the test's compiler and flags.
configure_project() {
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$project" -B "$work" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF "$@" "${launcher[@]}" >"$work.configure.log" 2>&1 \
        || { cat "$work.configure.log"; fail "cannot configure $project against $prefix"; }
    local found
    found=$(sed -n 's/^CasinoClient_DIR:PATH=//p' "$work/CMakeCache.txt")
    [ "$found" = "$prefix/lib/cmake/CasinoClient" ] || fail "the package was found in $found, not in $prefix"
}

# Writes stdin to a file unless the file holds it already, so that a rerun finds its objects up to
# date.
write_if_changed() {
    local text="" old=""
    IFS= read -r -d '' text || true
    if [ -f "$1" ]; then
        IFS= read -r -d '' old <"$1" || true
        [ "$text" = "$old" ] && return 0
    fi
    mkdir -p "${1%/*}"
    printf '%s' "$text" >"$1"
}

case "$mode" in
install)
    rm -rf "$prefix"
    cmake --install "$build" --prefix "$prefix" >/dev/null
    for library in "${libraries[@]}"; do
        [ -e "$prefix/lib/pkgconfig/casinoclient-$library.pc" ] || fail "no pkg-config file for $library"
    done
    for program in setupdesk patchrunner frontgate removalgate stagehand libraiseguard.so; do
        [ -e "$prefix/bin/$program" ] || fail "bin/$program is not installed"
    done
    # The SONAME carries the major version, and the file of that name is there.
    soname=$(readelf -d "$prefix/lib/libgroundwork.so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
    [[ "$soname" =~ ^libgroundwork\.so\.[0-9]+$ ]] || fail "libgroundwork's SONAME is '$soname'"
    [ -e "$prefix/lib/$soname" ] || fail "lib/$soname is missing"
    # Nothing installed points back into the tree: no text file names it, no library or program
    # looks for libraries there.
    if grep -rlI -F "$source" "$prefix"; then
        fail "these installed files name $source"
    fi
    for file in "$prefix"/lib/*.so.* "$prefix"/bin/*; do
        [ -L "$file" ] && continue
        if readelf -d "$file" | grep -E 'R(UN)?PATH' | grep -F "$source"; then
            fail "$file searches its libraries in the tree"
        fi
    done
    # Nor in the folder they are started from.
    python3 "$source/scripts/lib/runpath-check.py" "$prefix" >/dev/null ||
        fail "installed files look for libraries in the folder they are started from"
    # The programs find the libraries in the prefix.
    for program in "$prefix"/bin/*; do
        resolved=$(ldd "$program")
        if grep -E 'not found' <<<"$resolved"; then
            fail "$program misses libraries"
        fi
        if grep -F "$source" <<<"$resolved" | grep -vF "$prefix/"; then
            fail "$program takes libraries from the tree"
        fi
    done
    # pkg-config and the CMake targets ask for the same C++ standard.
    standards=$(sed -n 's/^Cflags:.*-std=c++\([0-9]*\).*/cxx_std_\1/p' "$prefix"/lib/pkgconfig/*.pc | sort -u)
    targets=$(grep -oh 'cxx_std_[0-9]*' "$prefix"/lib/cmake/CasinoClient/CasinoClientTargets.cmake | sort -u)
    [ -n "$standards" ] && [ "$standards" = "$targets" ] ||
        fail "the pkg-config files ask for ${standards:-no standard}, the CMake targets for $targets"
    nothing=$(find "$prefix" \( -path '*/tests/*' -o -path '*/testing/*' -o -name 'demo*' -o -name '*bridgecalls*' \) -print -quit)
    [ -z "$nothing" ] || fail "$nothing is installed"
    ;;
example)
    configure_project
    cmake --build "$work" -j "$jobs"
    # pkg-config serves a build without CMake the same libraries.
    export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
    pkg-config --exists --print-errors "${libraries[@]/#/casinoclient-}"
    read -r -a pc_flags <<<"$(pkg-config --cflags --libs casinoclient-groundwork)"
    read -r -a extra <<<"$flags"
    printf '#include "groundwork/money/xmoney.h"\n#include <cstdio>\nint main() { std::puts((xmoney(990) + xmoney(20)).ToString(-1, 2, xmoney::ROUND_TRUNCATE).c_str()); }\n' \
        >"$work/pkgconfig.cpp"
    "$cxx" "${extra[@]}" "$work/pkgconfig.cpp" -o "$work/pkgconfig" "${pc_flags[@]}" -Wl,-rpath,"$prefix/lib"
    [ "$("$work/pkgconfig")" = "1010.00" ] || fail "the program built through pkg-config computed $("$work/pkgconfig")"

    mkdir -p "$work/runtime"
    chmod 700 "$work/runtime"
    export XDG_RUNTIME_DIR="$work/runtime" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
    "$work/highcard" | tee "$work/highcard.out"
    grep -Eq '^highcard: your card [0-9]+, the house.s [0-9]+: (you win, paid 20; balance 1010|a tie, paid 10; balance 1000|the house wins, paid 0; balance 990)\.00$' \
        "$work/highcard.out" || fail "the round's result is not as expected"
    "$work/lobby" | tee "$work/lobby.out"
    grep -q '^lobby: started and ended' "$work/lobby.out" || fail "the lobby did not start and end"
    ;;
bare)
    # A module of groundwork, xml and db alone, on a machine without the Boost and gloox development
    # files: neither may be asked for, with or without components. The machine is played by hiding
    # the system prefixes from every find (the compiler, ninja and ccache are named by path) and
    # pkg-config's folders; either alone fails a package that asks for Boost or gloox. Without
    # components the package says once which libraries the missing gloox leaves out; asking for
    # lobbyware there, or linking it without components, must fail and say what is missing, while
    # linking it inside a generator expression that is false must not.
    mkdir -p "$work"
    project=$work/project
    write_if_changed "$project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(bare LANGUAGES CXX)
if(BARE_COMPONENTS)
  find_package(CasinoClient 1 CONFIG REQUIRED COMPONENTS ${BARE_COMPONENTS})
else()
  find_package(CasinoClient 1 CONFIG REQUIRED)
endif()
add_executable(bare bare.cpp)
target_link_libraries(bare PRIVATE CasinoClient::groundwork CasinoClient::xml CasinoClient::db ${BARE_LINKS})
# The lobby's libraries only where they can be had: where gloox is, or when the option asks.
if(BARE_LOBBY STREQUAL "where-gloox")
  target_link_libraries(bare PRIVATE $<$<TARGET_EXISTS:PkgConfig::GLOOX>:CasinoClient::lobbyware>)
elseif(BARE_LOBBY STREQUAL "option")
  option(WITH_LOBBY "Link the lobby's libraries" OFF)
  target_link_libraries(bare PRIVATE
    "$<$<BOOL:${WITH_LOBBY}>:CasinoClient::common;CasinoClient::lobbyware;CasinoClient::hubframe>")
endif()
CMAKE
    write_if_changed "$project/bare.cpp" <<'CPP'
#include "db/record/bytefield.h"
#include "groundwork/money/xmoney.h"
#include "xml/tree/xmlescape.h"
#include <cstdint>
#include <cstdio>
#include <string>
int main()
{
    uint8_t field[22] = {};
    db::field::PutMoney(field, xmoney(990) + xmoney(20));
    std::string text;
    ox::xml::AppendXmlEscaped(text, db::field::GetMoney(field).ToString(-1, 2, xmoney::ROUND_TRUNCATE) + " <&>",
                              ox::xml::ESCAPE_TEXT);
    std::puts(text.c_str());
}
CPP
    nowhere=$work/nowhere
    mkdir -p "$nowhere"
    export PKG_CONFIG_LIBDIR="$nowhere" PKG_CONFIG_PATH=""
    hidden=(-DCMAKE_IGNORE_PREFIX_PATH="/usr;/" -DCMAKE_MAKE_PROGRAM="$(command -v ninja)"
        -DCMAKE_CXX_COMPILER="$(command -v "$cxx")")
    all=$work
    for components in "" "groundwork;xml;db"; do
        work=$all/build${components:+-components}
        rm -rf "$work"
        configure_project "${hidden[@]}" -DBARE_COMPONENTS="$components"
        cmake --build "$work" >"$work.log" 2>&1 || { cat "$work.log"; fail "the module did not build"; }
        [ "$("$work/bare")" = "1010.00 &lt;&amp;&gt;" ] || fail "the module computed $("$work/bare")"
    done
    left_out="-- CasinoClient: gloox (pkg-config) was not found, so CasinoClient::lobbyware and CasinoClient::hubframe are not usable"
    said=$(grep -cxF -- "$left_out" "$all/build.configure.log" || true)
    [ "$said" = 1 ] || { cat "$all/build.configure.log"; fail "without components the package did not say once what gloox leaves out"; }
    if grep -F -- "-- CasinoClient:" "$all/build-components.configure.log"; then
        fail "with the components groundwork, xml and db the package spoke of what they do not need"
    fi
    work=$all/build-lobbyware
    rm -rf "$work"
    if cmake -S "$project" -B "$work" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" "${hidden[@]}" \
        -DBARE_COMPONENTS=lobbyware >"$work.configure.log" 2>&1; then
        fail "CasinoClient was found with the component lobbyware but without gloox"
    fi
    grep -q "CasinoClient::lobbyware needs gloox (pkg-config), which was not found" "$work.configure.log" ||
        { cat "$work.configure.log"; fail "the failure does not say that lobbyware needs gloox"; }
    work=$all/build-links-lobbyware
    rm -rf "$work"
    if cmake -S "$project" -B "$work" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" "${hidden[@]}" \
        -DBARE_LINKS=CasinoClient::lobbyware >"$work.configure.log" 2>&1; then
        fail "a target that links lobbyware was configured without gloox"
    fi
    # CMake wraps an error's text: the words are compared with the lines joined.
    if ! tr -s ' \n' '  ' <"$work.configure.log" |
        grep -q "Target bare links CasinoClient::lobbyware, which needs gloox (pkg-config), which was not found" ||
        grep -q "PkgConfig::GLOOX" "$work.configure.log"; then
        cat "$work.configure.log"
        fail "linking lobbyware without gloox does not fail with the reason"
    fi
    # A link inside a generator expression is not made while the expression is false, so the
    # package lets it be: the project configures, generates and builds. The option's expression
    # holds a list, whose middle entry stands alone in the target's property. Where the option
    # asks for the lobby, the link is made and CMake's own message fails it.
    for lobby in where-gloox option; do
        work=$all/build-lobby-$lobby
        rm -rf "$work"
        configure_project "${hidden[@]}" -DBARE_LOBBY=$lobby
        cmake --build "$work" >"$work.log" 2>&1 || { cat "$work.log"; fail "the module that links the lobby where it can ($lobby) did not build"; }
        [ "$("$work/bare")" = "1010.00 &lt;&amp;&gt;" ] || fail "the module ($lobby) computed $("$work/bare")"
    done
    work=$all/build-lobby-option-on
    rm -rf "$work"
    if cmake -S "$project" -B "$work" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" "${hidden[@]}" \
        -DBARE_LOBBY=option -DWITH_LOBBY=ON >"$work.configure.log" 2>&1; then
        fail "a target whose option links lobbyware was generated without gloox"
    fi
    grep -q "PkgConfig::GLOOX" "$work.configure.log" ||
        { cat "$work.configure.log"; fail "linking lobbyware through the option without gloox failed for another reason"; }
    echo "install-test.sh: a module of groundwork, xml and db needs neither Boost nor gloox"
    ;;
headers)
    # An outside program may include any installed header first and alone. A generated project
    # compiles one source per header, holding nothing but its #include, with the target of the
    # library that installs it. Whether a header compiles needs no code: each source is only
    # checked (-fsyntax-only), nothing is generated or linked, so the sanitizer flags of the tree
    # are not needed, and the compiler cache keeps each answer for every tree and checkout.
    # Nearly all of the time goes to parsing the standard headers again for each source, so the
    # check takes every core, which also keeps its share of a machine that other jobs load.
    [ -f "$headers" ] || fail "no list of the installed headers at $headers"
    listed=$(cut -d' ' -f2 "$headers" | sort)
    installed=$(cd "$prefix/include" && find . -type f | sed 's|^\./||' | sort)
    if [ "$listed" != "$installed" ]; then
        diff <(echo "$listed") <(echo "$installed") >&2 || true
        fail "the headers installed under $prefix/include are not the build's list (< listed, > installed)"
    fi
    project=$work/project
    build_dir=$work/build
    mkdir -p "$project"
    declare -A sources=()
    while read -r library header; do
        write_if_changed "$project/$library/$header.cpp" <<<"#include \"$header\""
        sources[$library]+=" $library/$header.cpp"
    done <"$headers"
    {
        echo 'cmake_minimum_required(VERSION 3.25)'
        echo 'project(casinoclient_headers LANGUAGES CXX)'
        echo 'find_package(CasinoClient 1 CONFIG REQUIRED)'
        echo 'add_compile_options(-fsyntax-only)'
        for library in "${!sources[@]}"; do
            echo "add_library(${library}_headers OBJECT${sources[$library]})"
            echo "target_link_libraries(${library}_headers PRIVATE CasinoClient::$library)"
        done | sort
    } | write_if_changed "$project/CMakeLists.txt"
    work=$build_dir
    configure_project -DCMAKE_BUILD_TYPE=
    if cmake --build "$work" -j "${CASINO_JOBS:-$(nproc)}" -- -k 0 >"$work.log" 2>&1; then
        echo "install-test.sh: the $(wc -l <"$headers") installed headers each compile alone"
        exit 0
    fi
    grep -v '^\[[0-9]*/[0-9]*\] Building' "$work.log" || true
    failed=$(sed -n 's|^FAILED: .*CMakeFiles/\([a-z]*\)_headers\.dir/[a-z]*/\(.*\)\.cpp\.o *$|  \1: \2|p' "$work.log" | sort)
    [ -n "$failed" ] || fail "the header check did not build"
    fail "these installed headers do not compile alone:
$failed"
    ;;
*)
    echo "usage: install-test.sh install|example|headers ..." >&2
    exit 2
    ;;
esac
