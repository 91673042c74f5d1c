# Sourced by scripts/test: an nginx on loopback that answers "POST /dummy.xml"
# with a fixed XML document, plain and over TLS with a throwaway CA, for the
# application-server request tests. Exports APPSERVER_NGINX_PORT,
# APPSERVER_NGINX_TLS_PORT and APPSERVER_NGINX_CA; the tests skip without them.
# Its folder and ports belong to the build folder, so that checkouts testing
# at once never share (or rebuild) one server; one runs per build folder, and
# the run of scripts/test that started it stops it at its end. The folder's
# name changes with the server block, so that a change starts a server of its
# own instead of an older one being taken for it.
appserver_nginx_start() {
    . scripts/lib/nginx-service.sh
    local dir="$PWD/$build/appserver-nginx-2" nginx
    nginx=$(nginx_service_binary) ||
        { service_unavailable "the application-server nginx: nginx or openssl is not installed"; return 0; }
    if ! nginx_service_running "$dir"; then
        nginx_service_certificates "$dir" "Casino Test CA" ||
            { service_unavailable "the application-server nginx: no certificates (see $dir)"; return 0; }
        local ports
        ports=$(nginx_service_free_ports 2) ||
            { service_unavailable "the application-server nginx: no free port"; return 0; }
        set -- $ports
        nginx_service_launch "$dir" "$nginx" <<CONF || { service_unavailable "the application-server nginx: nginx did not start (see $dir/error.log)"; return 0; }
    server {
        listen 127.0.0.1:$1;
        listen 127.0.0.1:$2 ssl;
        ssl_certificate $dir/server.pem;
        ssl_certificate_key $dir/server.key;
        location = /dummy.xml {
            default_type text/xml;
            return 200 '<DEDEVOTest.Echo><Result>nginx</Result></DEDEVOTest.Echo>';
        }
    }
CONF
        printf 'APPSERVER_NGINX_PORT=%s\nAPPSERVER_NGINX_TLS_PORT=%s\n' "$1" "$2" > "$dir/ports"
        . "$dir/ports"
    fi
    export APPSERVER_NGINX_PORT APPSERVER_NGINX_TLS_PORT APPSERVER_NGINX_CA="$dir/ca.pem"
}
appserver_nginx_start
unset -f appserver_nginx_start
