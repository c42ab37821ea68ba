# Wine helpers for the Windows build, sourced by wine-run.sh and
# wine-download-test.sh. Every prefix is private to a build tree; COM1 to COM9
# map only to pseudo-terminals named by the caller, never to a real UART.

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

# kw_wine_prefix DIR: use (and create on first use) the prefix DIR.
kw_wine_prefix() {
    # Wine takes only an absolute prefix path.
    mkdir -p "$1"
    WINEPREFIX="$(cd "$1" && pwd)"
    export WINEPREFIX
    export WINEDEBUG=-all
    # No Mono or Gecko installer prompts; no windows on a display.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    unset DISPLAY WAYLAND_DISPLAY
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wineboot -i >/dev/null 2>&1 || true
        wineserver -w
        [ -f "$WINEPREFIX/system.reg" ] || { echo "wine: cannot create $WINEPREFIX" >&2; return 1; }
    fi
    kw_wine_fonts
}

# kw_wine_set_ports [COMn=/dev/pts/N ...]: COM1 to COM9 in the prefix's
# registry, empty (hidden) unless named. Takes effect at the next session.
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
    } >"$reg_file"
    wineserver -k 2>/dev/null || true
    wineserver -w
    wine regedit /S "$(winepath -w "$reg_file" 2>/dev/null)" >/dev/null 2>&1
    wineserver -w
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

# kw_wine_check_only PTY...: every COM link of the prefix goes to one of these
# pseudo-terminals (so nothing can reach a real UART).
kw_wine_check_only() {
    for link in "$WINEPREFIX"/dosdevices/com*; do
        [ -L "$link" ] || continue
        target="$(readlink "$link")"
        known=""
        for pty in "$@"; do
            [ "$target" = "$pty" ] && known=1
        done
        if [ -z "$known" ]; then
            echo "wine: $(basename "$link") maps to $target" >&2
            return 1
        fi
    done
}

# kw_wine_com1_session DIR PTY DISPLAY [virtual]: the prefix DIR with COM1
# mapped to PTY and no other port, its session started on DISPLAY (":N"); on a
# virtual display (no window manager) with unmanaged windows. For the Windows
# dialog.
kw_wine_com1_session() {
    kw_wine_prefix "$1"
    DISPLAY="$3"
    export DISPLAY
    kw_wine_set_ports "COM1=$2"
    kw_wine_session 60
    if [ "${4:-}" = virtual ]; then
        kw_wine_unmanaged_windows
    fi
    kw_wine_check_port COM1 "$2"
    kw_wine_check_only "$2"
}

# kw_wine_check_port COMn DEVICE: the prefix's link for COMn is DEVICE.
kw_wine_check_port() {
    link="$WINEPREFIX/dosdevices/$(echo "$1" | tr 'A-Z' 'a-z')"
    actual="$(readlink "$link" 2>/dev/null || true)"
    if [ "$actual" != "$2" ]; then
        echo "wine: $1 maps to '${actual:-nothing}', not $2" >&2
        return 1
    fi
}
