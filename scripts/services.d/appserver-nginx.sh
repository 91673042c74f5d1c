# Sourced by scripts/test: an nginx on loopback that answers "POST /dummy.xml"
# with a fixed XML document, plain and over TLS with a throwaway CA, for the
# application-server request tests. Exports APPSERVER_NGINX_PORT,
# APPSERVER_NGINX_TLS_PORT and APPSERVER_NGINX_CA; the tests skip without them.
# Started once and shared by every worktree of this user.
appserver_nginx_start() {
    local dir=/tmp/casino-appserver-nginx-$(id -u)
    command -v nginx >/dev/null 2>&1 || command -v /usr/sbin/nginx >/dev/null 2>&1 || return 0
    command -v openssl >/dev/null 2>&1 || return 0
    local nginx=$(command -v nginx || echo /usr/sbin/nginx)
    if [ -f "$dir/ports" ] && [ -f "$dir/nginx.pid" ] && kill -0 "$(cat "$dir/nginx.pid")" 2>/dev/null; then
        . "$dir/ports"
        export APPSERVER_NGINX_PORT APPSERVER_NGINX_TLS_PORT APPSERVER_NGINX_CA="$dir/ca.pem"
        return 0
    fi
    rm -rf "$dir" && mkdir -p "$dir/temp" || return 0
    (
        cd "$dir" || exit 1
        openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Casino Test CA" \
            -keyout ca.key -out ca.pem >/dev/null 2>&1 &&
        openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout server.key -out server.csr >/dev/null 2>&1 &&
        printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' > server.ext &&
        openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
            -extfile server.ext -out server.pem >/dev/null 2>&1
    ) || return 0
    local ports
    ports=$(python3 -c 'import socket
s=[socket.socket() for _ in range(2)]
[x.bind(("127.0.0.1",0)) for x in s]
print(" ".join(str(x.getsockname()[1]) for x in s))') || return 0
    set -- $ports
    cat > "$dir/nginx.conf" <<CONF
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
    server {
        listen 127.0.0.1:$1;
        listen 127.0.0.1:$2 ssl;
        ssl_certificate $dir/server.pem;
        ssl_certificate_key $dir/server.key;
        # The application-server request header carries no Host line, which
        # an HTTP/1.1 server must refuse with 400; the operator's servers take
        # it, so here the refusal is turned into the fixed answer. nginx
        # closes the connection after it.
        error_page 400 =200 /dummy.xml;
        location = /dummy.xml {
            default_type text/xml;
            return 200 '<DEDEVOTest.Echo><Result>nginx</Result></DEDEVOTest.Echo>';
        }
    }
}
CONF
    "$nginx" -p "$dir" -c "$dir/nginx.conf" -e "$dir/error.log" >/dev/null 2>&1 &
    local i
    for i in $(seq 50); do
        [ -f "$dir/nginx.pid" ] && break
        sleep 0.1
    done
    [ -f "$dir/nginx.pid" ] || return 0
    printf 'APPSERVER_NGINX_PORT=%s\nAPPSERVER_NGINX_TLS_PORT=%s\n' "$1" "$2" > "$dir/ports"
    export APPSERVER_NGINX_PORT=$1 APPSERVER_NGINX_TLS_PORT=$2 APPSERVER_NGINX_CA="$dir/ca.pem"
}
appserver_nginx_start
unset -f appserver_nginx_start
