#!/usr/bin/env bash
# Sources scripts/lib/packages.sh as scripts/test and scripts/run do, with dpkg-query, apt-get
# and sudo replaced by stand-ins that report one listed package missing and record the calls:
# only the missing one is installed, the announcing command names it, and the caller's own
# variables keep their values (scripts/run keeps the chosen game package in "package").
set -u
cd "$(dirname "$0")/../../.."
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
missing=$(cat scripts/packages.txt scripts/packages.d/*.txt | grep -v '^\s*#' | grep -v '^\s*$' | sort -u | head -n1)
cat > "$stubs/dpkg-query" <<STUB
#!/bin/sh
for last; do :; done
[ "\$last" = "$missing" ] || printf 'install ok installed'
STUB
printf '#!/bin/sh\necho "apt-get $*" >> "%s/calls"\n' "$stubs" > "$stubs/apt-get"
printf '#!/bin/sh\nexec "$@"\n' > "$stubs/sudo"
chmod +x "$stubs"/*
said=$(PATH=$stubs:$PATH /bin/bash -c \
    'set -euo pipefail; package=PACKAGE_CARD_GAMES; packages=(kept); missing=(kept)
     source scripts/lib/packages.sh; install_packages echo "=="
     echo "after: $package ${packages[*]} ${missing[*]}"' 2>&1)
code=$?
calls=$(cat "$stubs/calls" 2>/dev/null)
expected_calls=$(printf 'apt-get update\napt-get install -y --no-install-recommends %s' "$missing")
if [ $code -eq 0 ] && [ "$said" = "$(printf '== installing Debian packages: %s\nafter: PACKAGE_CARD_GAMES kept kept' "$missing")" ] \
    && [ "$calls" = "$expected_calls" ]; then
    echo "PASSED"
    exit 0
fi
echo "FAILED: exit $code, said: $said"
echo "apt-get calls: $calls"
exit 1
