#!/usr/bin/env python3
"""Writes kestrelwing-cli's completions for bash, zsh and fish from one table.

Usage: make_completions.py TABLE OUTPUT-FOLDER
Writes kestrelwing-cli.bash, _kestrelwing-cli (zsh) and kestrelwing-cli.fish.
"""

import os
import sys
from dataclasses import dataclass, field

PROGRAM = "kestrelwing-cli"
HELP = "Print this help message and exit"
HEADER = "completion for %s, made by make_completions.py from commands.table." % PROGRAM


@dataclass
class Option:
    names: list            # "-c", "--config"; or one upper-case positional name
    description: str
    kind: str = ""         # "", "file" or "word"
    values: list = field(default_factory=list)  # extensions of a file, or words
    repeat: bool = False

    @property
    def positional(self):
        return self.names[0].isupper()

    @property
    def takes_value(self):
        return self.kind != ""


@dataclass
class Command:
    name: str
    description: str = ""
    options: list = field(default_factory=list)

    @property
    def flags_and_options(self):
        return [o for o in self.options if not o.positional]

    @property
    def positional(self):
        return next((o for o in self.options if o.positional), None)


def read_table(path):
    """Returns the program's own options and the subcommands, in table order."""
    program = Command("-")
    commands = {}
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            if not line.strip() or line.startswith("#"):
                continue
            cells = [cell.strip() for cell in line.split("|")]
            if len(cells) != 4:
                raise SystemExit("%s:%d: 4 cells expected, found %d" % (path, number, len(cells)))
            name, names, value, description = cells
            command = program if name == "-" else commands.setdefault(name, Command(name))
            if not names:
                command.description = description
                continue
            option = Option(names.lstrip("*").split(","), description, repeat=names.startswith("*"))
            if value:
                option.kind, _, words = value.partition(":")
                if option.kind not in ("file", "word"):
                    raise SystemExit("%s:%d: unknown value %r" % (path, number, value))
                option.values = words.split()
            command.options.append(option)
    for command in commands.values():
        command.options.insert(0, Option(["-h", "--help"], HELP))
    return program, list(commands.values())


# ---- bash

def bash_reply(option):
    """The statement that fills COMPREPLY with the values of an option."""
    if option.kind == "word":
        return 'mapfile -t COMPREPLY < <(compgen -W "%s" -- "$cur")' % " ".join(option.values)
    return " ".join(['_kestrelwing_cli_files "$cur"'] + option.values)


def bash_names(options):
    return " ".join(name for option in options for name in option.names)


def write_bash(path, program, commands):
    lines = [
        "# bash " + HEADER,
        "",
        "# Files with one of the given extensions in any letter case (any file without",
        "# extensions), and folders to go into.",
        "_kestrelwing_cli_files() {",
        '    local cur="$1" f ext',
        "    shift",
        "    compopt -o filenames 2>/dev/null",
        "    while IFS= read -r f; do",
        '        if [ $# -eq 0 ] || [ -d "$f" ]; then',
        '            COMPREPLY+=("$f")',
        "            continue",
        "        fi",
        '        for ext in "$@"; do',
        '            if [[ "${f,,}" == *."$ext" ]]; then',
        '                COMPREPLY+=("$f")',
        "                break",
        "            fi",
        "        done",
        '    done < <(compgen -f -- "$cur")',
        "}",
        "",
        "_kestrelwing_cli() {",
        '    local cur="${COMP_WORDS[COMP_CWORD]}" prev="${COMP_WORDS[COMP_CWORD-1]}" command="" i',
        "    COMPREPLY=()",
        "    for ((i = 1; i < COMP_CWORD; i++)); do",
        '        case "${COMP_WORDS[i]}" in',
        "        %s)" % "|".join(c.name for c in commands),
        '            command="${COMP_WORDS[i]}"',
        "            break",
        "            ;;",
        "        esac",
        "    done",
        '    case "$command" in',
        '    "")',
        '        mapfile -t COMPREPLY < <(compgen -W "%s" -- "$cur")'
        % " ".join([c.name for c in commands] + bash_names(program.options).split()),
        "        ;;",
    ]
    for command in commands:
        lines.append("    %s)" % command.name)
        valued = [o for o in command.flags_and_options if o.takes_value]
        if valued:
            lines.append('        case "$prev" in')
            for option in valued:
                lines.append("        %s)" % "|".join(option.names))
                lines.append("            %s" % bash_reply(option))
                lines.append("            return")
                lines.append("            ;;")
            lines.append("        esac")
        every_option = 'mapfile -t COMPREPLY < <(compgen -W "%s" -- "$cur")' % bash_names(
            command.flags_and_options)
        if command.positional:
            lines.append('        if [[ "$cur" == -* ]]; then')
            lines.append("            " + every_option)
            lines.append("        else")
            lines.append("            " + bash_reply(command.positional))
            lines.append("        fi")
        else:
            lines.append("        " + every_option)
        lines.append("        ;;")
    lines += ["    esac", "}", "", "complete -F _kestrelwing_cli %s" % PROGRAM]
    write(path, lines)


# ---- zsh

def zsh_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def zsh_action(option):
    if option.kind == "word":
        return "(%s)" % " ".join(option.values)
    if len(option.values) == 1:
        # One extension bare: a pattern that ends in "(cfg)" is read as glob
        # qualifiers.
        return '_files -g "*.(#i)%s"' % option.values[0]
    if option.values:
        return '_files -g "*.(#i)(%s)"' % "|".join(option.values)
    return "_files"


def zsh_argument(option):
    """One _arguments entry; a brace pair gives each name of an option the same entry."""
    description = option.description.replace("\\", "\\\\").replace("[", "\\[").replace("]", "\\]")
    if option.positional:
        return zsh_quote("1:%s:%s" % (option.names[0].lower(), zsh_action(option)))
    tail = "[%s]" % description
    if option.takes_value:
        tail += ":%s:%s" % (option.names[-1].lstrip("-"), zsh_action(option))
    if option.names == ["-h", "--help"]:
        head = "'(- *)'"
    elif option.repeat:
        head = "'*'"
    else:
        head = zsh_quote("(%s)" % " ".join(option.names))
    names = option.names[0] if len(option.names) == 1 else "{%s}" % ",".join(option.names)
    return head + names + zsh_quote(tail)


def write_zsh(path, program, commands):
    lines = [
        "#compdef " + PROGRAM,
        "# zsh " + HEADER,
        "",
        "_kestrelwing-cli() {",
        '    local curcontext="$curcontext" state line ret=1',
        "    typeset -A opt_args",
        "    _arguments -C \\",
    ]
    lines += ["        %s \\" % zsh_argument(o) for o in program.options]
    lines += [
        "        '1: :->command' \\",
        "        '*:: :->argument' && ret=0",
        "    case $state in",
        "    command)",
        "        local -a commands=(",
    ]
    lines += ["            %s" % zsh_quote("%s:%s" % (c.name, c.description)) for c in commands]
    lines += [
        "        )",
        "        _describe -t commands command commands && ret=0",
        "        ;;",
        "    argument)",
        '        curcontext="${curcontext%:*:*}:kestrelwing-cli-$line[1]:"',
        "        case $line[1] in",
    ]
    for command in commands:
        lines.append("        %s)" % command.name)
        entries = [zsh_argument(o) for o in command.options]
        lines.append("            _arguments \\")
        lines += ["                %s \\" % entry for entry in entries[:-1]]
        lines.append("                %s && ret=0" % entries[-1])
        lines.append("            ;;")
    lines += ["        esac", "        ;;", "    esac", "    return ret", "}", "",
              '_kestrelwing-cli "$@"']
    write(path, lines)


# ---- fish

def fish_quote(text):
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


def fish_line(condition, option):
    parts = ["complete -c", PROGRAM, "-n", '"%s"' % condition]
    if not option.positional:
        for name in option.names:
            parts += ["-l", name[2:]] if name.startswith("--") else ["-s", name[1:]]
    # -x: a value is required and fish's own file list stays out (this table
    # lists the files itself). A positional has no value to require.
    require = [] if option.positional else ["-x"]
    if option.kind == "word":
        parts += require + ["-a", fish_quote(" ".join(option.values))]
    elif option.kind == "file":
        parts += require + ["-a", '"(%s)"' % " ".join(["__kestrelwing_cli_files"] + option.values)]
    if not option.positional:  # a file list needs no caption on every name
        parts += ["-d", fish_quote(option.description)]
    return " ".join(parts)


def write_fish(path, program, commands):
    none_yet = "not __fish_seen_subcommand_from %s" % " ".join(c.name for c in commands)
    lines = [
        "# fish " + HEADER,
        "",
        "# Files with one of the given extensions in any letter case (any file without",
        "# extensions), and folders to go into.",
        "function __kestrelwing_cli_files",
        "    set -l pattern '\\.(' (string join '|' $argv) ')$'",
        "    set -q argv[1]; or set pattern ''",
        '    for f in (complete -C"__fish_command_without_completions "(commandline -ct))',
        "        if string match -q -- '*/' $f; or string match -qir -- (string join '' $pattern) $f",
        "            echo $f",
        "        end",
        "    end",
        "end",
        "",
        "complete -c %s -f" % PROGRAM,
    ]
    lines += [fish_line(none_yet, o) for o in program.options]
    lines += ["complete -c %s -n \"%s\" -a %s -d %s" % (PROGRAM, none_yet, c.name,
                                                      fish_quote(c.description))
              for c in commands]
    for command in commands:
        condition = "__fish_seen_subcommand_from %s" % command.name
        valued = [n for o in command.flags_and_options if o.takes_value for n in o.names]
        for option in command.options:
            if option.positional and valued:
                # Not where an option's value goes: fish would offer both.
                lines.append(fish_line(condition + "; and not __fish_prev_arg_in " +
                                       " ".join(valued), option))
            else:
                lines.append(fish_line(condition, option))
    write(path, lines)


def write(path, lines):
    with open(path, "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    program, commands = read_table(sys.argv[1])
    folder = sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    write_bash(os.path.join(folder, PROGRAM + ".bash"), program, commands)
    write_zsh(os.path.join(folder, "_" + PROGRAM), program, commands)
    write_fish(os.path.join(folder, PROGRAM + ".fish"), program, commands)


if __name__ == "__main__":
    main()
