# Sourced by scripts/test: an nginx over TLS (throwaway CA, certificate for
# localhost and 127.0.0.1) that answers every post with a fixed filemap
# document, on 127.0.0.1 and on 127.0.0.2, where the certificate names
# another host. Exports FILEMAP_NGINX_TLS_PORT and FILEMAP_NGINX_CA; the
# filemap tests skip without them. Started once and shared by every
# worktree of this user.
filemap_nginx_start() {
    local dir=/tmp/casino-filemap-nginx-$(id -u)
    command -v nginx >/dev/null 2>&1 || command -v /usr/sbin/nginx >/dev/null 2>&1 || return 0
    command -v openssl >/dev/null 2>&1 || return 0
    local nginx=$(command -v nginx || echo /usr/sbin/nginx)
    if [ -f "$dir/ports" ] && [ -f "$dir/nginx.pid" ] && kill -0 "$(cat "$dir/nginx.pid")" 2>/dev/null; then
        . "$dir/ports"
        export FILEMAP_NGINX_TLS_PORT FILEMAP_NGINX_CA="$dir/ca.pem"
        return 0
    fi
    rm -rf "$dir" && mkdir -p "$dir/temp" || return 0
    (
        cd "$dir" || exit 1
        openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Casino Filemap Test CA" \
            -keyout ca.key -out ca.pem >/dev/null 2>&1 &&
        openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout server.key -out server.csr >/dev/null 2>&1 &&
        printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' > server.ext &&
        openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
            -extfile server.ext -out server.pem >/dev/null 2>&1
    ) || return 0
    local port
    port=$(python3 -c 'import socket
s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])') || return 0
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
        listen 127.0.0.1:$port ssl;
        listen 127.0.0.2:$port ssl;
        ssl_certificate $dir/server.pem;
        ssl_certificate_key $dir/server.key;
        # The request header carries no Host line, which an HTTP/1.1 server
        # refuses with 400: that refusal becomes the fixed answer.
        error_page 400 =200 /dummy.xml;
        location = /dummy.xml {
            default_type text/xml;
            return 200 '<DEDEVOFilemap.GetInfo><MH>nginx-main</MH><MP>4100</MP><AH>nginx-app</AH><AP>4101</AP><NW-H>nw</NW-H><NW-P>5222</NW-P><NW-C>0</NW-C><NW-D>nginx</NW-D></DEDEVOFilemap.GetInfo>';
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
    printf 'FILEMAP_NGINX_TLS_PORT=%s\n' "$port" > "$dir/ports"
    export FILEMAP_NGINX_TLS_PORT=$port FILEMAP_NGINX_CA="$dir/ca.pem"
}
filemap_nginx_start
unset -f filemap_nginx_start
