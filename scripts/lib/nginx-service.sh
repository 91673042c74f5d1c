# Shared steps of the nginx test services in scripts/services.d: each keeps its own
# folder (inside the build folder), certificate name and server block, and starts
# once per build folder. Sourced by those scripts; defines functions only.

# The servers this shell started, as "<pid> <folder>" lines. scripts/test stops them
# with services_stop when it ends; a server it found running belongs to someone else.
casino_started_services=${casino_started_services:-}

# Records the server $1 (pid) that runs out of folder $2, which its command line names.
service_started() {
    casino_started_services+="$1 $2"$'\n'
}

# Stops every server of service_started and waits until each is gone, so that its
# ports and files are free when the caller ends. A pid whose command line no longer
# names the folder belongs to another process now and is left alone.
services_stop() {
    local pid dir i
    while read -r pid dir; do
        [ -n "$pid" ] || continue
        grep -qsaF -- "$dir" "/proc/$pid/cmdline" || continue
        kill "$pid" 2>/dev/null || continue
        for i in $(seq 100); do
            grep -qsaF -- "$dir" "/proc/$pid/cmdline" || break
            [ "$i" -lt 100 ] || kill -KILL "$pid" 2>/dev/null || true
            sleep 0.1
        done
    done <<<"$casino_started_services"
    casino_started_services=
}

# A service that cannot start: $1 says which and why. Its tests skip, which is
# fine on a developer's machine without nginx or prosody; in CI (.ci/run sets
# CASINO_CI=1) skipped tests would pass unseen, so the run fails instead.
service_unavailable() {
    if [ -n "${CASINO_CI:-}" ]; then
        echo "scripts/test: $1; CI runs every test, so this run fails" >&2
        exit 1
    fi
    echo "scripts/test: $1; its tests will skip" >&2
}

# The nginx binary, or nothing when nginx or openssl is missing.
nginx_service_binary() {
    command -v openssl >/dev/null 2>&1 || return 1
    command -v nginx 2>/dev/null || { [ -x /usr/sbin/nginx ] && echo /usr/sbin/nginx; }
}

# True when the service in folder $1 runs already; its "ports" file is then sourced.
nginx_service_running() {
    [ -f "$1/ports" ] && [ -f "$1/nginx.pid" ] && kill -0 "$(cat "$1/nginx.pid")" 2>/dev/null || return 1
    . "$1/ports"
}

# A fresh folder $1 with a throwaway CA named $2 and a server certificate for
# localhost and 127.0.0.1 signed by it (ca.pem, server.pem, server.key).
nginx_service_certificates() {
    rm -rf "$1" && mkdir -p "$1/temp" || return 1
    (
        cd "$1" || exit 1
        openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$2" \
            -keyout ca.key -out ca.pem >/dev/null 2>&1 &&
        openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout server.key -out server.csr >/dev/null 2>&1 &&
        printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' > server.ext &&
        openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
            -extfile server.ext -out server.pem >/dev/null 2>&1
    )
}

# $1 free TCP ports on 127.0.0.1, separated by spaces.
nginx_service_free_ports() {
    python3 -c 'import socket, sys
s=[socket.socket() for _ in range(int(sys.argv[1]))]
[x.bind(("127.0.0.1",0)) for x in s]
print(" ".join(str(x.getsockname()[1]) for x in s))' "$1"
}

# Writes $1/nginx.conf around the server block on stdin and starts nginx in the
# background; fails when it has not written its pid within five seconds.
nginx_service_launch() {
    local dir=$1 nginx=$2
    {
        cat <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 64; }
http {
    access_log off;
    client_body_temp_path $dir/temp/body;
    proxy_temp_path $dir/temp/proxy;
    fastcgi_temp_path $dir/temp/fastcgi;
    uwsgi_temp_path $dir/temp/uwsgi;
    scgi_temp_path $dir/temp/scgi;
CONF
        cat
        echo "}"
    } > "$dir/nginx.conf"
    "$nginx" -p "$dir" -c "$dir/nginx.conf" -e "$dir/error.log" >/dev/null 2>&1 &
    service_started $! "$dir/nginx.conf"
    local i
    for i in $(seq 50); do
        [ -f "$dir/nginx.pid" ] && return 0
        sleep 0.1
    done
    return 1
}
