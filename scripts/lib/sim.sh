# Sourced by the scripts that talk to a simulated cartridge.

# kw_start_sim OUT SIM [ARGS...]: starts kestrelwing-sim (the program SIM) in
# the background with its standard output in OUT; sets sim_pid, and pty to the
# pseudo-terminal it prints first. Fails when none came within 10 s.
kw_start_sim() {
    _kw_out="$1"
    _kw_sim="$2"
    shift 2
    : >"$_kw_out"
    "$_kw_sim" "$@" >"$_kw_out" &
    sim_pid=$!
    _kw_tries=0
    while [ "$_kw_tries" -lt 200 ]; do
        pty=$(head -n 1 "$_kw_out")
        [ -n "$pty" ] && [ -c "$pty" ] && return 0
        sleep 0.05
        _kw_tries=$((_kw_tries + 1))
    done
    echo "kestrelwing-sim printed no pseudo-terminal" >&2
    return 1
}
