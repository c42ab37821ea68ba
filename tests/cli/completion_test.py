#!/usr/bin/env python3
"""kestrelwing-cli's shell completions: the table agrees with the program's own
--help, bash, fish and zsh answer the same questions the same way and print
no error, zsh's file loads through compinit.

Usage: completion_test.py KESTRELWING-CLI COMPLETIONS-FOLDER TABLE
"""

import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "cli", "completions"))
import make_completions  # noqa: E402

CLI, FOLDER, TABLE = sys.argv[1:4]
ENV = dict(os.environ, KESTRELWING_PORTS="")
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what)


# ---- the table against --help

def help_entries(args):
    """{names: (takes a value, allowed words)} for each option, and the names of
    the positionals and subcommands, from CLI11's help text."""
    text = subprocess.run([CLI] + args + ["--help"], env=ENV, capture_output=True,
                          text=True, check=True).stdout
    options, names = {}, []
    section = None
    for line in text.splitlines():
        if re.match(r"^\S.*:$", line):
            section = line[:-1]
            continue
        match = re.match(r"^  (\S+)(?: (\S+))?", line)
        if not match:
            continue
        first, second = match.groups()
        if section == "Options":
            value = second or ""  # TEXT, INT, TEXT:{a,b}; not "Excludes:"
            words = re.search(r"\{(.*)\}", value)
            options[first] = (bool(re.match(r"[A-Z]+(:|$)", value)),
                              words.group(1).split(",") if words else [])
        elif section in ("Positionals", "Subcommands"):
            names.append(first)
    return options, names


def table_entries(command, help_options):
    """As help_entries; the words of an option count only where the program
    allows no others (the port's words are suggestions)."""
    options = {}
    for option in command.flags_and_options:
        key = ",".join(option.names)
        allowed = help_options.get(key, (False, []))[1]
        options[key] = (option.takes_value, option.values if allowed else [])
    return options, [o.names[0] for o in command.options if o.positional]


program, commands = make_completions.read_table(TABLE)
top_names = help_entries([])[1]
check(top_names == [c.name for c in commands],
      "subcommands: --help has %s, the table %s" % (top_names, [c.name for c in commands]))
for command, args in [(program, [])] + [(c, [c.name]) for c in commands]:
    from_help = help_entries(args)
    if command is program:
        from_help = (from_help[0], [])  # the subcommands were compared above
    from_table = table_entries(command, from_help[0])
    for key in sorted(set(from_help[0]) | set(from_table[0])):
        check(from_help[0].get(key) == from_table[0].get(key),
              "%s %s: --help has %s, the table %s (value?, words)"
              % (command.name if args else "the program", key,
                 from_help[0].get(key), from_table[0].get(key)))
    check(from_help[1] == from_table[1], "%s: positionals %s in --help, %s in the table"
          % (command.name, from_help[1], from_table[1]))


# ---- answers of the shells

# (command line up to the cursor, the completions expected), in a folder with
# game.BIN, game.cfg, notes.txt, old.rom, "two words.itv" and a folder sub.
CASES = [
    ("kestrelwing-cli dow", {"download"}),
    ("kestrelwing-cli -", {"-h", "--help", "--version"}),
    ("kestrelwing-cli build ", {"game.BIN", "old.rom", "two words.itv", "sub"}),
    ("kestrelwing-cli build t", {"two words.itv"}),
    ("kestrelwing-cli build game.BIN -c ", {"game.cfg", "sub"}),
    ("kestrelwing-cli build game.BIN -o n", {"notes.txt"}),
    ("kestrelwing-cli inspect ", {"old.rom", "sub"}),
    ("kestrelwing-cli download game.BIN -p COM1 --w", {"--watch"}),
    ("kestrelwing-cli download game.BIN -b 5", {"57600"}),
    ("kestrelwing-cli download game.BIN --port COM", {"COM%d" % n for n in range(1, 10)}),
    ("kestrelwing-cli ports -", {"-h", "--help", "--json"}),
]

BASH_ASK = r'''
source "$1"
complete -p kestrelwing-cli >/dev/null || exit 1
read -r -a COMP_WORDS <<<"$2"
[[ "$2" == *" " ]] && COMP_WORDS+=("")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
_kestrelwing_cli
printf '%s\n' "${COMPREPLY[@]}"
'''

FISH_ASK = 'source $argv[1]; complete -C"$argv[2]"'

# zsh completes only inside its line editor: an interactive zsh on a
# pseudo-terminal is given each line and a Tab. Its compadd records every
# match; "--END--" follows each line's. Arguments: the completions folder, a
# scratch folder, the lines. The inner shell's errors go to scratch/errors.
ZSH_ASK = r'''
zmodload zsh/zpty zsh/zselect || exit 3
local folder=$1 scratch=$2
shift 2
# The completion system's own functions alone: compinit reads every folder.
local -a system=(${^fpath}(N/))
system=(${(M)system:#*/functions/Completion(|/Base|/Unix|/Zsh)})
cat > $scratch/init.zsh <<INIT
PS1=''
fpath=(${(q)folder} ${(j: :)${(@q)system}})
autoload -U compinit && compinit -u -D
bindkey -e
unsetopt autolist
compadd() {
    local -a picked
    # -O, -A and -D only gather matches into an array: nothing is offered.
    if [[ \${(j: :)@[1,(i)(-|--)]} == *-[OAD]* ]]; then
        builtin compadd "\$@"
        return
    fi
    builtin compadd -A picked "\$@"
    (( \$#picked )) && print -rl -- \${(Q)picked} >> ${(q)scratch}/matches
    builtin compadd "\$@"
}
complete-and-mark() {
    zle complete-word
    print -r -- --END-- >> ${(q)scratch}/matches
}
zle -N complete-and-mark
bindkey '^I' complete-and-mark
print SETUP-DONE
INIT
: > $scratch/matches
zpty z "zsh -f -i 2>${(q)scratch}/errors"
zpty -w z "source ${(q)scratch}/init.zsh"
zpty -r z line '*SETUP-DONE*' || exit 4
local -i asked=0 tries
local -a ends
for line in "$@"; do
    zpty -w -n z "$line"$'\t'
    (( asked++ ))
    for tries in {1..200}; do  # up to 10 s a line
        ends=(${(M)${(f)"$(<$scratch/matches)"}:#--END--})
        (( $#ends >= asked )) && break
        zselect -t 5
    done
    zpty -w -n z $'\C-u'  # an empty line for the next
done
zpty -d z
cat $scratch/matches
'''


def zsh_answers(lines, workdir):
    """{line: candidates} and what zsh printed as errors, for all lines in one shell."""
    with tempfile.TemporaryDirectory() as scratch:
        result = subprocess.run(["zsh", "-f", "-c", ZSH_ASK, "zsh", FOLDER, scratch] + lines,
                                cwd=workdir, env=ENV, capture_output=True, text=True,
                                timeout=120)
        errors = result.stderr + open(os.path.join(scratch, "errors")).read()
    found, current = [], set()
    for entry in result.stdout.splitlines():
        if entry == "--END--":
            found.append(current)
            current = set()
        elif entry:
            current.add(entry)
    found += [{"<no answer>"}] * (len(lines) - len(found))
    return dict(zip(lines, found)), errors.strip()


def answers(shell, line, workdir):
    if shell == "bash":
        args = ["bash", "-c", BASH_ASK, "bash",
                os.path.join(FOLDER, "kestrelwing-cli.bash"), line]
    else:
        args = ["fish", "--no-config", "-c", FISH_ASK,
                os.path.join(FOLDER, "kestrelwing-cli.fish"), line]
    result = subprocess.run(args, cwd=workdir, env=ENV, capture_output=True, text=True)
    if result.returncode != 0 or result.stderr:
        return {"<%s failed: %s>" % (shell, result.stderr.strip())}
    # Candidates only: no description, a folder without its slash.
    return {entry.split("\t")[0].rstrip("/") for entry in result.stdout.splitlines() if entry}


with tempfile.TemporaryDirectory() as workdir:
    for name in ("game.BIN", "game.cfg", "notes.txt", "old.rom", "two words.itv"):
        open(os.path.join(workdir, name), "w").close()
    os.mkdir(os.path.join(workdir, "sub"))
    registered = subprocess.run(["bash", "-c", 'source "$1" && complete -p kestrelwing-cli', "bash",
                                 os.path.join(FOLDER, "kestrelwing-cli.bash")],
                                capture_output=True, text=True).stdout
    check("-F _kestrelwing_cli kestrelwing-cli" in registered,
          "bash: complete -p kestrelwing-cli shows %r" % registered)
    for shell in ("bash", "fish"):
        for line, expected in CASES:
            got = answers(shell, line, workdir)
            check(got == expected, "%s: %r gives %s, expected %s"
                  % (shell, line, sorted(got), sorted(expected)))
    from_zsh, zsh_errors = zsh_answers([line for line, _ in CASES], workdir)
    check(not zsh_errors, "zsh: errors while completing: %s" % zsh_errors)
    for line, expected in CASES:
        check(from_zsh[line] == expected, "zsh: %r gives %s, expected %s"
              % (line, sorted(from_zsh[line]), sorted(expected)))

# zsh: the file parses and compinit finds it by its #compdef line.
zsh = subprocess.run(["zsh", "-f", "-c",
                      'fpath=("$1" $fpath); autoload -U compinit; compinit -u -D; '
                      'print -r -- ${_comps[kestrelwing-cli]}', "zsh", FOLDER],
                     capture_output=True, text=True)
check(subprocess.run(["zsh", "-n", os.path.join(FOLDER, "_kestrelwing-cli")]).returncode == 0,
      "zsh: _kestrelwing-cli does not parse")
check(zsh.stdout.strip() == "_kestrelwing-cli",
      "zsh: compinit gives %r for kestrelwing-cli (%s)" % (zsh.stdout.strip(), zsh.stderr.strip()))

print("%d failure(s)" % len(failures) if failures else "completions agree with --help and answer")
sys.exit(1 if failures else 0)
