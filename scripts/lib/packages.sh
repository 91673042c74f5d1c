# Sourced by scripts/test and scripts/run from the clone's root.
# install_packages [<command> ...]: installs the Debian packages of scripts/packages.txt and
# scripts/packages.d/<area>.txt that are not installed yet; when any are missing and a command
# is given, it is run first with a line naming them.
install_packages() {
    local packages missing=() package sudo=""
    # scripts/packages.d/<area>.txt adds the packages of one area, so areas never touch one list.
    mapfile -t packages < <(cat scripts/packages.txt scripts/packages.d/*.txt 2>/dev/null | grep -v '^\s*#' | grep -v '^\s*$' | sort -u)
    for package in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    [ $# -eq 0 ] || "$@" "installing Debian packages: ${missing[*]}"
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update
    $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}
