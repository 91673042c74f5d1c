# Sourced by scripts/test: an nginx over TLS (throwaway CA, certificate for
# localhost and 127.0.0.1) that answers every post with a fixed filemap
# document, on 127.0.0.1 and on 127.0.0.2, where the certificate names
# another host. Exports FILEMAP_NGINX_TLS_PORT and FILEMAP_NGINX_CA; the
# filemap tests skip without them. Its folder and ports belong to the build
# folder; one runs per build folder, and the run of scripts/test that started it
# stops it at its end.
filemap_nginx_start() {
    . scripts/lib/nginx-service.sh
    local dir="$PWD/$build/filemap-nginx" nginx
    nginx=$(nginx_service_binary) ||
        { service_unavailable "the filemap nginx: nginx or openssl is not installed"; return 0; }
    if ! nginx_service_running "$dir"; then
        nginx_service_certificates "$dir" "Casino Filemap Test CA" ||
            { service_unavailable "the filemap nginx: no certificates (see $dir)"; return 0; }
        local port
        port=$(nginx_service_free_ports 1) ||
            { service_unavailable "the filemap nginx: no free port"; return 0; }
        nginx_service_launch "$dir" "$nginx" <<CONF || { service_unavailable "the filemap nginx: nginx did not start (see $dir/error.log)"; return 0; }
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
CONF
        printf 'FILEMAP_NGINX_TLS_PORT=%s\n' "$port" > "$dir/ports"
        . "$dir/ports"
    fi
    export FILEMAP_NGINX_TLS_PORT FILEMAP_NGINX_CA="$dir/ca.pem"
}
filemap_nginx_start
unset -f filemap_nginx_start
