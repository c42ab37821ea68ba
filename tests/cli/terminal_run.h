#pragma once

// Runs kestrelwing-cli with its standard error (and, when asked, its standard
// output) on a pseudo-terminal of a chosen width, as a user's terminal, and
// keeps all it wrote there.

#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e_support.h"

namespace kw::test {

struct TerminalRun {
    int status = -1;       // as Child::Wait; -1 when it did not end in time
    std::string terminal;  // every byte written to the terminal
    std::string out;       // standard output, when it went to a file
};

// `stdoutToo`: standard output on the terminal as well, else in a file.
inline TerminalRun RunCliOnTerminal(const TempDir& dir, const std::vector<std::string>& args,
                                    const std::map<std::string, std::string>& env,
                                    unsigned short columns, bool stdoutToo = false) {
    TerminalRun run;
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0)
        throw std::runtime_error(std::string("openpty: ") + strerror(errno));

    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (env.count(name) == 0 && name != "COLUMNS") environment.push_back(entry);
    }
    for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv{CliPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argp;
    for (auto& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);

    const fs::path outFile = dir / "terminal-run.out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (stdoutToo)
        posix_spawn_file_actions_adddup2(&actions, slave, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    posix_spawn_file_actions_adddup2(&actions, slave, 2);
    posix_spawn_file_actions_addclose(&actions, master);
    pid_t pid = -1;
    const int err = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(slave);
    if (err != 0) {
        close(master);
        throw std::runtime_error("posix_spawn: " + std::string(strerror(err)));
    }

    // Read as it comes, so that the child never blocks on a full terminal.
    const auto end = std::chrono::steady_clock::now() + kProcessLimit;
    bool exited = false;
    for (;;) {
        pollfd fd{master, POLLIN, 0};
        if (poll(&fd, 1, 20) > 0) {
            char buffer[4096];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) {
                run.terminal.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
        }
        int status = 0;
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            continue;  // what it wrote last may still be waiting
        }
        if (exited) break;
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            break;
        }
    }
    close(master);
    if (!stdoutToo) run.out = ReadText(outFile);
    return run;
}

// The lines a terminal shows for `written`, as far as the width matters: each
// stretch between line ends and carriage returns, escape sequences left out.
inline std::vector<std::string> DrawnStretches(const std::string& written) {
    std::vector<std::string> stretches(1);
    for (std::size_t i = 0; i < written.size(); ++i) {
        const char c = written[i];
        if (c == '\033' && i + 1 < written.size() && written[i + 1] == '[') {
            i += 2;
            while (i < written.size() && !(written[i] >= '@' && written[i] <= '~')) ++i;
            continue;
        }
        if (c == '\n' || c == '\r') {
            stretches.emplace_back();
            continue;
        }
        stretches.back() += c;
    }
    return stretches;
}

}  // namespace kw::test
