#pragma once

// Runs kestrelwing-cli and kestrelwing-sim as child processes, the way a user
// or a script would, with files in a temporary folder of the test's own.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

#include "tests/support/config_texts.h"
#include "tests/support/memory_opener.h"
#include "tests/support/pattern_bytes.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace kw::test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A hang is a failure of the test, not a stuck test run.
inline constexpr auto kProcessLimit = std::chrono::seconds(60);

inline std::string CliPath() { return KW_CLI_PATH; }
inline std::string SimPath() { return KW_SIM_PATH; }

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How often `what` occurs in `text`, overlaps not counted.
inline std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

inline Bytes ReadBytes(const fs::path& path) {
    const std::string text = ReadText(path);
    return Bytes(text.begin(), text.end());
}

inline void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Inputs that are not regular files a command may read, each made under a
// name the command accepts, and the fault the command line names for it.
enum class InputKind { kFifo, kFolder, kDevice, kSocket, kMissing, kUnreadable };

struct InputKindCase {
    const char* name;
    InputKind kind;
    const char* fault;
};

inline const InputKindCase kInputKinds[] = {
    {"Fifo", InputKind::kFifo, "a FIFO, not a regular file"},
    {"Folder", InputKind::kFolder, "a folder, not a file"},
    {"Device", InputKind::kDevice, "a device, not a regular file"},
    {"Socket", InputKind::kSocket, "a socket, not a regular file"},
    {"Missing", InputKind::kMissing, "No such file or directory"},
    {"Unreadable", InputKind::kUnreadable, "Permission denied"},
};

// Makes `path` of kind `kind`; false when this kind cannot be made here (root
// reads any file).
inline bool MakeInput(InputKind kind, const fs::path& path) {
    switch (kind) {
        case InputKind::kFifo:
            return mkfifo(path.c_str(), 0644) == 0;
        case InputKind::kFolder:
            return fs::create_directory(path);
        case InputKind::kDevice:  // through a link, so the name is accepted
            fs::create_symlink("/dev/null", path);
            return true;
        case InputKind::kSocket: {
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string name = path.string();
            if (fd < 0 || name.size() >= sizeof address.sun_path) return false;
            std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
            // The socket file outlives the descriptor.
            const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            close(fd);
            return bound;
        }
        case InputKind::kMissing:
            return true;
        case InputKind::kUnreadable:
            if (geteuid() == 0) return false;
            std::ofstream(path) << "x";
            fs::permissions(path, fs::perms::none);
            return true;
    }
    return false;
}

// A child process with stdout and stderr in files.
class Child {
  public:
    // `env` entries replace or add variables of this process's environment;
    // `closedStream` (1 or 2) starts the child with that stream closed.
    Child(const std::vector<std::string>& argv, const fs::path& outFile, const fs::path& errFile,
          const std::map<std::string, std::string>& env = {}, int closedStream = 0)
        : m_out(outFile), m_err(errFile) {
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (env.count(entry.substr(0, entry.find('='))) == 0) environment.push_back(entry);
        }
        for (const auto& [name, value] : env) environment.push_back(name + "=" + value);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        for (const auto& [fd, file] : {std::pair{1, &outFile}, std::pair{2, &errFile}}) {
            if (fd == closedStream)
                posix_spawn_file_actions_addclose(&actions, fd);
            else
                posix_spawn_file_actions_addopen(&actions, fd, file->c_str(),
                                                 O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        const int err =
            posix_spawnp(&m_pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (err != 0) throw std::runtime_error("posix_spawn " + argv[0] + ": " + strerror(err));
    }
    ~Child() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The exit status (128 + signal when killed); -1 when it did not end in
    // time, after which it is killed.
    int Wait(std::chrono::milliseconds limit = kProcessLimit) {
        int status = 0;
        const bool ended = WaitUntil([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; },
                                     limit, std::chrono::milliseconds(5));
        if (!ended) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
            return -1;
        }
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void Signal(int sig) {
        if (m_pid > 0) kill(m_pid, sig);
    }
    pid_t Pid() const { return m_pid; }
    std::string Out() const { return ReadText(m_out); }
    std::string Err() const { return ReadText(m_err); }

  private:
    pid_t m_pid = -1;
    fs::path m_out;
    fs::path m_err;
};

// Whether `text` shows in what `child` writes to its standard error within
// `limit`.
inline bool ErrShows(const Child& child, const std::string& text,
                     std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return WaitUntil([&] { return child.Err().find(text) != std::string::npos; }, limit);
}

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs kestrelwing-cli with `args` to its end.
inline RunResult RunCli(const TempDir& dir, const std::vector<std::string>& args,
                        const std::map<std::string, std::string>& env = {}) {
    std::vector<std::string> argv{CliPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    Child child(argv, dir / "cli.out", dir / "cli.err", env);
    RunResult result;
    result.status = child.Wait();
    result.out = child.Out();
    result.err = child.Err();
    return result;
}

// kestrelwing-sim running on a pseudo-terminal of its own, or on `lines`
// of them (--count); `name` keeps the files of several simulators apart.
class Simulator {
  public:
    Simulator(const TempDir& dir, const std::vector<std::string>& args,
              const std::string& name = "sim", std::size_t lines = 1) {
        std::vector<std::string> argv{SimPath()};
        argv.insert(argv.end(), args.begin(), args.end());
        if (lines > 1) argv.insert(argv.end(), {"--count", std::to_string(lines)});
        m_child = std::make_unique<Child>(argv, dir / (name + ".out"), dir / (name + ".err"));
        // Its first lines are the devices to send to.
        const auto printed = [&] {
            const std::string out = m_child->Out();
            std::vector<std::string> devices;
            std::size_t from = 0;
            for (auto newline = out.find('\n');
                 newline != std::string::npos && devices.size() < lines;
                 newline = out.find('\n', from)) {
                devices.push_back(out.substr(from, newline - from));
                from = newline + 1;
            }
            if (devices.size() != lines) return false;
            m_devices = devices;
            m_header = from;
            return true;
        };
        if (!WaitUntil(printed, std::chrono::seconds(10), std::chrono::milliseconds(5)))
            throw std::runtime_error("kestrelwing-sim printed no device: " + m_child->Err());
    }
    const std::string& Device() const { return m_devices.front(); }
    const std::vector<std::string>& Devices() const { return m_devices; }
    int Wait() { return m_child->Wait(); }
    void Stop() { m_child->Signal(SIGTERM); }
    // What it printed after the device lines: the verdict(s).
    std::string Verdict() const {
        const std::string out = m_child->Out();
        return out.substr(std::min(out.size(), m_header));
    }
    // With several lines: the verdict of `device` alone.
    std::string VerdictOf(const std::string& device) const {
        const std::string all = Verdict();
        const auto at = all.find("device: " + device + "\n");
        if (at == std::string::npos) return std::string();
        const auto next = all.find("device: ", at + 1);
        return all.substr(at, next == std::string::npos ? std::string::npos : next - at);
    }

  private:
    std::unique_ptr<Child> m_child;
    std::vector<std::string> m_devices;
    std::size_t m_header = 0;
};

// The UUCP lock file name of a device: LCK.. and its base name.
inline std::string LockName(const std::string& device) {
    return "LCK.." + fs::canonical(device).filename().string();
}

// After the loader has ended: the port has exactly its own settings again and
// no lock file is left, as the simulator saw once the loader let go of it.
inline void ExpectPortLeftAsFound(const std::string& verdict) {
    EXPECT_THAT(verdict, ::testing::HasSubstr("port settings: as found\n"));
    EXPECT_THAT(verdict, ::testing::HasSubstr("port lock: none\n"));
    EXPECT_THAT(verdict, ::testing::HasSubstr("port exclusive: clear\n"));
}
inline void ExpectPortLeftAsFound(const Simulator& sim) { ExpectPortLeftAsFound(sim.Verdict()); }

// Holds a port's flock, as another serial program would.
class PortHolder {
  public:
    explicit PortHolder(const std::string& device)
        : m_fd(open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
        if (m_fd < 0 || flock(m_fd, LOCK_EX | LOCK_NB) != 0)
            throw std::runtime_error("cannot hold " + device + ": " + strerror(errno));
    }
    ~PortHolder() { close(m_fd); }
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;

  private:
    int m_fd;
};

}  // namespace kw::test
