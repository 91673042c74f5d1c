# Sourced by scripts/test: an nginx over TLS (throwaway CA, certificate for
# localhost and 127.0.0.1) that stands in for the application server of the
# account requests. The requests all go to "/dummy.xml" with an empty
# SOAPAction, so each service has a port of its own with a fixed answer:
# "DEDEVOUser.Create", "DEDEVOUser.CheckLoginPassword" and
# "DEDEVOUser.GetLicenseUrl". The licence port also listens on 127.0.0.2,
# which the certificate does not name. Exports ACCOUNT_NGINX_CREATE_PORT,
# ACCOUNT_NGINX_CHECK_PORT, ACCOUNT_NGINX_LICENSE_PORT and ACCOUNT_NGINX_CA;
# the tests skip without them. Its folder and ports belong to the build
# folder; one runs per build folder, and the run of scripts/test that started it
# stops it at its end.
# One TLS server block: the certificate folder $1, the port $2 on 127.0.0.1,
# the fixed XML answer $3, and further addresses to listen on after it.
account_nginx_server() {
    local dir=$1 port=$2 answer=$3 address
    shift 3
    echo "    server {"
    echo "        listen 127.0.0.1:$port ssl;"
    for address in "$@"; do
        echo "        listen $address:$port ssl;"
    done
    cat <<CONF
        ssl_certificate $dir/server.pem;
        ssl_certificate_key $dir/server.key;
        error_page 400 =200 /dummy.xml;
        location = /dummy.xml {
            default_type text/xml;
            return 200 '$answer';
        }
    }
CONF
}

account_nginx_start() {
    . scripts/lib/nginx-service.sh
    local dir="$PWD/$build/account-nginx" nginx
    nginx=$(nginx_service_binary) ||
        { service_unavailable "the account nginx: nginx or openssl is not installed"; return 0; }
    if ! nginx_service_running "$dir"; then
        nginx_service_certificates "$dir" "Casino Account Test CA" ||
            { service_unavailable "the account nginx: no certificates (see $dir)"; return 0; }
        local ports
        ports=$(nginx_service_free_ports 3) ||
            { service_unavailable "the account nginx: no free port"; return 0; }
        set -- $ports
        # The request header carries no Host line, which an HTTP/1.1 server
        # refuses with 400: that refusal becomes the fixed answer.
        nginx_service_launch "$dir" "$nginx" < <(
            account_nginx_server "$dir" "$1" '<DEDEVOUser.Create><Success>1</Success></DEDEVOUser.Create>'
            account_nginx_server "$dir" "$2" '<DEDEVOUser.CheckLoginPassword><ErrorID>3</ErrorID></DEDEVOUser.CheckLoginPassword>'
            account_nginx_server "$dir" "$3" '<DEDEVOUser.GetLicenseUrl><Result>https://licence.nginx/</Result></DEDEVOUser.GetLicenseUrl>' 127.0.0.2
        ) ||
            { service_unavailable "the account nginx: nginx did not start (see $dir/error.log)"; return 0; }
        printf 'ACCOUNT_NGINX_CREATE_PORT=%s\nACCOUNT_NGINX_CHECK_PORT=%s\nACCOUNT_NGINX_LICENSE_PORT=%s\n' \
            "$1" "$2" "$3" > "$dir/ports"
        . "$dir/ports"
    fi
    export ACCOUNT_NGINX_CREATE_PORT ACCOUNT_NGINX_CHECK_PORT ACCOUNT_NGINX_LICENSE_PORT \
        ACCOUNT_NGINX_CA="$dir/ca.pem"
}
account_nginx_start
unset -f account_nginx_start account_nginx_server
