# Wine helpers for the Windows build, sourced by the scripts that run its
# programs. Every prefix is private to a build tree; COM1 to COM9 map only to
# pseudo-terminals named by the caller, never to a real UART.
#
# kw_wine_start, then wine PROGRAM.

# kw_wine_fonts: links Wine's own fonts (Debian's fonts-wine) into the
# prefix's Fonts folder, new and old prefixes alike: this Wine neither looks
# for them where the package puts them nor copies them into a new prefix, and
# without them it substitutes other fonts: wider labels, caption buttons drawn
# as letters (the close box an "r"). Links follow the package's updates.
kw_wine_fonts() {
    if ! dpkg-query -W -f='${Status}' fonts-wine 2>/dev/null | grep -q "install ok installed"; then
        echo "wine: Wine's own fonts are missing (Debian package fonts-wine): run scripts/setup.sh" >&2
        return 1
    fi
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    dpkg -L fonts-wine | grep -E '\.(ttf|fon)$' | while read -r font; do
        ln -sf "$font" "$WINEPREFIX/drive_c/windows/Fonts/"
    done
}

# kw_wine_start DIR SECONDS DISPLAY KIND [COMn=/dev/pts/N ...]: the prefix DIR
# (created on first use) with these ports and no others, in a session of
# SECONDS (kw_wine_session). Its programs show windows on DISPLAY (":N"), none
# when that is empty; KIND "virtual" is a display without a window manager.
# Fails unless every COM link of the prefix goes to one of these
# pseudo-terminals.
kw_wine_start() {
    kw_wine_prefix "$1" || return 1
    _kw_seconds="$2"
    _kw_display="$3"
    _kw_kind="$4"
    shift 4
    if [ -n "$_kw_display" ]; then
        # The whole session gets it, so that Wine's desktop process is on it
        # too.
        DISPLAY="$_kw_display"
        export DISPLAY
    fi
    kw_wine_set_ports "$@" || return 1
    kw_wine_session "$_kw_seconds"
    # Wine links a port when its registry entry changes under a running
    # device manager, which on a busy machine may start too late, or not at
    # all when the entry is unchanged: the links are made here too.
    for map in "$@"; do
        ln -sfn "${map#*=}" "$WINEPREFIX/dosdevices/$(echo "${map%%=*}" | tr 'A-Z' 'a-z')"
    done
    if [ "$_kw_kind" = virtual ]; then
        kw_wine_unmanaged_windows
    fi
    kw_wine_check_ports "$@"
}

# kw_wine_prefix DIR: use (and create on first use) the prefix DIR. A new
# prefix is a copy of KW_WINE_TEMPLATE when that names a prefix (about 1 s),
# else Wine makes it (about 15 s and 11 s of processor time).
kw_wine_prefix() {
    # Wine takes only an absolute prefix path.
    mkdir -p "$1"
    WINEPREFIX="$(cd "$1" && pwd)"
    export WINEPREFIX
    export WINEDEBUG=-all
    # No Mono or Gecko installer prompts; no windows on a display.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    unset DISPLAY WAYLAND_DISPLAY
    if [ ! -f "$WINEPREFIX/system.reg" ] && [ -f "${KW_WINE_TEMPLATE:-}/system.reg" ]; then
        cp -a "$KW_WINE_TEMPLATE/." "$WINEPREFIX/"
    fi
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wineboot -i >/dev/null 2>&1 || true
        wineserver -w
        [ -f "$WINEPREFIX/system.reg" ] || { echo "wine: cannot create $WINEPREFIX" >&2; return 1; }
    fi
    kw_wine_fonts
}

# kw_wine_set_ports [COMn=/dev/pts/N ...]: COM1 to COM9 in the prefix's
# registry, empty (hidden) unless named. Takes effect at the next session, so
# a change stops the running one; the same ports again change nothing (tests
# side by side share a prefix and its session).
kw_wine_set_ports() {
    reg_file="$WINEPREFIX/kw-ports.reg"
    {
        printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n'
        for n in 1 2 3 4 5 6 7 8 9; do
            target=""
            for map in "$@"; do
                [ "${map%%=*}" = "COM$n" ] && target="${map#*=}"
            done
            printf '"COM%s"="%s"\r\n' "$n" "$target"
        done
    } >"$reg_file.new"
    if cmp -s "$reg_file.new" "$reg_file"; then
        rm -f "$reg_file.new"
        return 0
    fi
    wineserver -k 2>/dev/null || true
    wineserver -w
    wine regedit /S "$(winepath -w "$reg_file.new" 2>/dev/null)" >/dev/null 2>&1
    wineserver -w
    mv "$reg_file.new" "$reg_file"
}

# kw_wine_session SECONDS: a server that outlives single programs, started
# with the device links rewritten from the registry; then every COM link
# that is not a pseudo-terminal (Wine adds the machine's /dev/ttyS* as COM10
# and up) is removed. Returns at once when the prefix's server already runs.
kw_wine_session() {
    if wineserver -p"$1" 2>/dev/null; then
        wine cmd /c exit >/dev/null 2>&1 || true
    fi
    for link in "$WINEPREFIX"/dosdevices/com*; do
        [ -L "$link" ] || continue
        case "$(readlink "$link")" in
            /dev/pts/*) ;;
            *) rm -f "$link" ;;
        esac
    done
}

# kw_wine_unmanaged_windows: Wine draws the frames of its windows itself.
# Without a window manager (a virtual display has none) Wine otherwise waits
# 2 s for each managed window to go when it closes. Once per prefix.
kw_wine_unmanaged_windows() {
    reg_file="$WINEPREFIX/kw-display.reg"
    [ -f "$reg_file" ] && return 0
    printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"="N"\r\n' \
        >"$reg_file.tmp"
    wine regedit /S "Z:$reg_file.tmp" >/dev/null 2>&1
    mv "$reg_file.tmp" "$reg_file"
}

# kw_wine_check_ports [COMn=/dev/pts/N ...]: each named port's link goes to its
# pseudo-terminal, and every other COM link of the prefix to one of them too
# (so nothing can reach a real UART).
kw_wine_check_ports() {
    for map in "$@"; do
        link="$WINEPREFIX/dosdevices/$(echo "${map%%=*}" | tr 'A-Z' 'a-z')"
        actual="$(readlink "$link" 2>/dev/null || true)"
        if [ "$actual" != "${map#*=}" ]; then
            echo "wine: ${map%%=*} maps to '${actual:-nothing}', not ${map#*=}" >&2
            return 1
        fi
    done
    for link in "$WINEPREFIX"/dosdevices/com*; do
        [ -L "$link" ] || continue
        target="$(readlink "$link")"
        known=""
        for map in "$@"; do
            [ "$target" = "${map#*=}" ] && known=1
        done
        if [ -z "$known" ]; then
            echo "wine: $(basename "$link") maps to $target" >&2
            return 1
        fi
    done
}
