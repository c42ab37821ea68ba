# Sourced by the scripts that need a display of their own.

# kw_start_xvfb DIR: starts a virtual X server (1024x768, 24-bit) on a free
# display number; sets xvfb_pid, and xvfb_display to ":N". DIR is a scratch
# folder of the caller's. Fails when none came up within 10 s.
kw_start_xvfb() {
    : >"$1/xvfb-display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$1/xvfb-display" 2>/dev/null &
    xvfb_pid=$!
    _kw_tries=0
    while [ ! -s "$1/xvfb-display" ]; do
        _kw_tries=$((_kw_tries + 1))
        [ "$_kw_tries" -le 100 ] || { echo "Xvfb did not start" >&2; return 1; }
        sleep 0.1
    done
    xvfb_display=":$(cat "$1/xvfb-display")"
}
