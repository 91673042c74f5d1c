#!/usr/bin/env bash
# Sources each test service of scripts/services.d as scripts/test does, with
# openssl, nginx and prosody out of reach (an empty PATH): without CASINO_CI the
# service says why and scripts/test goes on (its tests skip); with CASINO_CI=1,
# as .ci/run sets it, scripts/test ends with a failure.
set -u
cd "$(dirname "$0")/../../.."
empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT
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
