#!/usr/bin/env bash
# The test services of scripts/services.d as scripts/test starts and stops them.
#   services_test.sh unavailable   each service without its programs
#   services_test.sh run           the servers of a run of scripts/test (exit 77: skipped)
set -u
cd "$(dirname "$0")/../../.."
empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT

case "${1:-}" in
unavailable)
# Sources each test service as scripts/test does, with openssl, nginx and prosody
# out of reach (an empty PATH): without CASINO_CI the service says why and
# scripts/test goes on (its tests skip); with CASINO_CI=1, as .ci/run sets it,
# scripts/test ends with a failure.
failed=0
for service in scripts/services.d/*.sh; do
    for ci in "" 1; do
        said=$(CASINO_CI=$ci PATH=$empty build=build/no-such-build /bin/bash -c \
            'set -euo pipefail; source "$1"; echo "went on"' _ "$service" 2>&1)
        code=$?
        if [ -z "$ci" ]; then
            [ $code -eq 0 ] && [[ $said == *"its tests will skip"* ]] && [[ $said == *"went on"* ]] && continue
        else
            [ $code -eq 1 ] && [[ $said == *"CI runs every test"* ]] && [[ $said != *"went on"* ]] && continue
        fi
        echo "FAILED: $service with CASINO_CI='$ci': exit $code, said: $said"
        failed=1
    done
done
[ $failed -eq 0 ] && echo "PASSED"
exit $failed
;;
run) ;;
*) echo "usage: services_test.sh unavailable|run" >&2; exit 2 ;;
esac

# The servers of a run of scripts/test stop when it ends, however it ends, and only its own. The
# real script runs in a copy of scripts/ with cmake, ctest and dpkg-query replaced by stand-ins
# (nothing is built or installed), starting the real servers in build folders of the copy. A run
# whose tests fail keeps ctest's exit status; a run interrupted as Ctrl-C does (the signal to its
# process group) ends with 130; neither leaves a server of its build folder behind, and the one
# that ends first leaves the other run's servers alone.
missing=""
for program in nginx openssl prosody python3; do
    command -v "$program" >/dev/null 2>&1 || [ -x "/usr/sbin/$program" ] || missing+=" $program"
done
if [ -n "$missing" ]; then
    if [ -n "${CASINO_CI:-}" ]; then
        echo "FAILED: cannot start the test servers without$missing"
        exit 1
    fi
    echo "SKIPPED: the servers of a run: no$missing"
    exit 77
fi
tree=$empty/tree
stubs=$empty/stubs
mkdir -p "$tree/scripts" "$tree/clients/common/tests" "$stubs"
cp -r scripts/test scripts/lib scripts/services.d scripts/packages.txt scripts/packages.d "$tree/scripts/"
ln -s "$PWD/clients/common/tests/prosody" "$tree/clients/common/tests/prosody"
# cmake makes the build folder (-B), which scripts/test looks through after the build.
printf '#!/bin/sh\nwhile [ $# -gt 0 ]; do [ "$1" = -B ] && mkdir -p "$2"; shift; done\nexit 0\n' >"$stubs/cmake"
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$stubs/dpkg-query"
# The tests of a run: they note the servers they were given, then wait to be interrupted
# (STUB_HOLD set) or fail once the file STUB_AFTER is there.
cat >"$stubs/ctest" <<'STUB'
#!/usr/bin/env bash
env | grep -E '^(APPSERVER_NGINX_PORT|ACCOUNT_NGINX_CHECK_PORT|FILEMAP_NGINX_TLS_PORT|CHAT_PROSODY_PORT)=' \
    >"$STUB_NOTES.ports"
touch "$STUB_NOTES.ready"
[ -n "${STUB_HOLD:-}" ] && exec sleep 600
for _ in $(seq 1200); do
    [ -e "$STUB_AFTER" ] && exit 8
    sleep 0.1
done
exit 9
STUB
chmod +x "$stubs"/*
# The pids of the servers that run out of build folder $1 of the copy (the bracket keeps grep's own
# command line from matching).
servers_of() {
    grep -lsaE -- "$tree/build/$1[/]" /proc/[0-9]*/cmdline | cut -d/ -f3
    return 0
}
held=""
trap '[ -z "$held" ] || kill -INT -- -$held 2>/dev/null; kill $(servers_of default) $(servers_of tsan) 2>/dev/null
      rm -rf "$empty"' EXIT
run_failed=0
check() { [ "$1" = "$2" ] || { echo "FAILED: $3: got '$1', expected '$2'"; run_failed=1; }; }
# A run of the ThreadSanitizer build folder that waits in its tests, in a process group of its own
# as a terminal's foreground job (job control on: a job started without it would ignore SIGINT).
set -m
PATH=$stubs:$PATH STUB_NOTES=$empty/held STUB_HOLD=1 bash "$tree/scripts/test" --tsan >"$empty/held.log" 2>&1 &
held=$!
set +m
# Meanwhile a run of the plain build folder whose tests fail once the held run's tests run.
PATH=$stubs:$PATH STUB_NOTES=$empty/failing STUB_AFTER=$empty/held.ready bash "$tree/scripts/test" \
    >"$empty/failing.log" 2>&1 &
failing=$!
for _ in $(seq 1200); do
    [ -e "$empty/held.ready" ] || ! kill -0 $held 2>/dev/null && break
    sleep 0.1
done
check "$(wc -l <"$empty/held.ports" 2>/dev/null)" 4 "the servers the held run's tests were given"
held_servers=$(servers_of tsan | sort)
check "$(wc -l <<<"$held_servers")" 4 "the held run's servers"
wait $failing
check $? 8 "the exit status of the run whose tests failed"
check "$(wc -l <"$empty/failing.ports" 2>/dev/null)" 4 "the servers the failing run's tests were given"
check "$(servers_of default)" "" "the failing run's servers after it ended"
check "$(servers_of tsan | sort)" "$held_servers" "the held run's servers after the other run ended"
# Ctrl-C in the held run.
kill -INT -- -$held
wait $held
check $? 130 "the exit status of the interrupted run"
held=""
check "$(servers_of tsan)" "" "the interrupted run's servers after it ended"
if [ $run_failed -ne 0 ]; then
    for log in "$empty"/*.log; do
        echo "--- $log"
        cat "$log"
    done
    exit 1
fi
echo "PASSED: the servers of a run"
