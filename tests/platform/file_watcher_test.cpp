// Every file watcher the platform has, against the ways a file changes. News
// only spares the caller looking often; the polling watcher brings none by
// design, so for it each case asks only that every wait ends within its
// limit, leaving the caller to look.

#include "platform/file_watcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Long enough for news that is coming; reached only when a watcher fails.
constexpr milliseconds kNewsDeadline = 2s;
// Without news for this long, none is coming: events arrive within a few ms.
constexpr milliseconds kQuiet = 200ms;
// What a wait may overrun its limit by on a busy machine.
constexpr milliseconds kOverrun = 1s;

// A wait that never returns fails the whole program within seconds, not at
// the test runner's time-out.
class Watchdog {
  public:
    explicit Watchdog(std::chrono::seconds limit)
        : m_thread([this, limit] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (m_done.wait_for(lock, limit, [this] { return m_finished; })) return;
              std::fprintf(stderr, "a case did not end within %lld s: a wait hangs\n",
                           static_cast<long long>(limit.count()));
              std::fflush(stderr);
              std::_Exit(1);
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

  private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

// One Wait, which must end within its limit.
bool WaitOnce(FileWatcher& watcher, milliseconds limit) {
    const auto start = Clock::now();
    const bool news = watcher.Wait(limit);
    EXPECT_LE(Clock::now() - start, limit + kOverrun) << "a wait overran its limit";
    return news;
}

// Whether news comes within `deadline`; a wait may end early without any.
bool NewsWithin(FileWatcher& watcher, milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    for (auto left = deadline; left > 0ms;
         left = std::chrono::duration_cast<milliseconds>(end - Clock::now())) {
        if (WaitOnce(watcher, left)) return true;
    }
    return false;
}

// Whether news of a change came: waited for up to the deadline when it is
// due, else for a quiet spell that shows none is coming.
bool NewsOfAChange(FileWatcher& watcher, bool due) {
    return NewsWithin(watcher, due ? kNewsDeadline : kQuiet);
}

// Takes in the news of what was done so far, until none has come for kQuiet.
void Settle(FileWatcher& watcher) {
    const auto end = Clock::now() + kNewsDeadline;
    while (NewsWithin(watcher, kQuiet)) ASSERT_LT(Clock::now(), end) << "news never stops";
}

struct Backend {
    const char* name;
    std::unique_ptr<FileWatcher> (*make)(const std::vector<std::string>& files);
    bool bringsNews;
};

void PrintTo(const Backend& backend, std::ostream* out) { *out << backend.name; }

const Backend kBackends[] = {
    {"ChangeNotification", MakeNotifyingWatcher, true},
    {"Polling", [](const std::vector<std::string>&) { return MakePollingWatcher(); }, false},
};

// What is done to game.bin (beside game.cfg, both watched) in `dir`.
struct Change {
    const char* name;
    void (*make)(const test::TempDir& dir);
    bool isNews;  // for a watcher that brings news
};

void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }

const Change kChanges[] = {
    {"RewriteInPlace", [](const test::TempDir& dir) { dir.Write("game.bin", "rewritten"); }, true},
    {"ReplaceByRename",
     [](const test::TempDir& dir) {
         dir.Write("game.bin.tmp", "renamed");
         fs::rename(dir.Path() / "game.bin.tmp", dir.Path() / "game.bin");
     },
     true},
    {"DeleteAndRecreate",
     [](const test::TempDir& dir) {
         fs::remove(dir.Path() / "game.bin");
         dir.Write("game.bin", "again");
     },
     true},
    {"NothingChanged", [](const test::TempDir&) {}, false},
    {"AnotherFileInTheFolder", [](const test::TempDir& dir) { dir.Write("notes.txt", "x"); },
     false},
};

// game.bin and game.cfg in a folder of the test's own.
class WatchedFiles {
  protected:
    Watchdog watchdog{30s};
    test::TempDir dir{"kw-watch-"};
    const std::vector<std::string> files{dir.Write("game.bin", "first"),
                                         dir.Write("game.cfg", "map")};
};

class FileWatcherChangeTest : public WatchedFiles,
                              public ::testing::TestWithParam<std::tuple<Backend, Change>> {};

class FileWatcherTest : public WatchedFiles, public ::testing::TestWithParam<Backend> {};

// Twice, so that the watch is known to be renewed after each read.
TEST_P(FileWatcherChangeTest, EachChangeIsNewsOnlyWhenItConcernsAWatchedFile) {
    const auto& [backend, change] = GetParam();
    const auto watcher = backend.make(files);
    ASSERT_TRUE(watcher);
    const bool expected = backend.bringsNews && change.isNews;
    for (int round = 1; round <= 2; ++round) {
        change.make(dir);
        EXPECT_EQ(NewsOfAChange(*watcher, expected), expected) << "round " << round;
        if (expected) Settle(*watcher);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, FileWatcherChangeTest,
                         ::testing::Combine(::testing::ValuesIn(kBackends),
                                            ::testing::ValuesIn(kChanges)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) + "_" +
                                    std::get<1>(test.param).name;
                         });

// With a read outstanding, and a change on its way, the watcher goes: the
// system must not complete the read into memory already given back.
TEST_P(FileWatcherTest, ItCanBeDestroyedWhileAReadIsPending) {
    const Backend& backend = GetParam();
    for (int i = 0; i < 20; ++i) {
        auto watcher = backend.make(files);
        ASSERT_TRUE(watcher);
        if (i % 2) WaitOnce(*watcher, 1ms);
        dir.Write("game.bin", std::to_string(i));
    }
    // What comes after is not disturbed by what went before.
    const auto watcher = backend.make(files);
    ASSERT_TRUE(watcher);
    dir.Write("game.bin", "last");
    EXPECT_EQ(NewsOfAChange(*watcher, backend.bringsNews), backend.bringsNews);
}

INSTANTIATE_TEST_SUITE_P(Backends, FileWatcherTest, ::testing::ValuesIn(kBackends),
                         [](const auto& test) { return std::string(test.param.name); });

// Ways the folder of the watched file leaves its path.
struct Going {
    const char* name;
    void (*make)(const fs::path& folder);
};

void PrintTo(const Going& going, std::ostream* out) { *out << going.name; }

const Going kGoings[] = {
    {"Removed", [](const fs::path& folder) { fs::remove_all(folder); }},
    // A watch may follow the folder to its new name, where a change is not
    // one of the watched file's.
    {"MovedAway",
     [](const fs::path& folder) {
         const fs::path moved = fs::path(folder) += ".old";
         fs::rename(folder, moved);
         std::ofstream(moved / "game.bin") << "moved";
     }},
};

class FolderGoingTest : public WatchedFiles,
                        public ::testing::TestWithParam<std::tuple<Backend, Going>> {};

// Its going is news, the caller is not left waiting while it is gone, and
// it is watched again once back.
TEST_P(FolderGoingTest, TheFolderIsWatchedAgainWhenItComesBack) {
    const auto& [backend, going] = GetParam();
    const fs::path folder = dir.Path() / "roms";
    fs::create_directory(folder);
    const auto watcher = backend.make({dir.Write("roms/game.bin", "first")});
    ASSERT_TRUE(watcher);
    const bool due = backend.bringsNews;

    going.make(folder);
    EXPECT_EQ(NewsOfAChange(*watcher, due), due);
    // Some systems keep a removed folder while a handle is open on it (Wine
    // does): it is still there, and still watched.
    if (!fs::exists(folder)) {
        const auto start = Clock::now();
        WaitOnce(*watcher, kNewsDeadline);
        EXPECT_LE(Clock::now() - start, kPollingPace + kOverrun) << "the caller was left waiting";
        fs::create_directory(folder);
    }

    dir.Write("roms/game.bin", "again");
    EXPECT_EQ(NewsOfAChange(*watcher, due), due);
    if (due) Settle(*watcher);
    dir.Write("roms/game.bin", "rewritten");
    EXPECT_EQ(NewsOfAChange(*watcher, due), due);
}

INSTANTIATE_TEST_SUITE_P(Backends, FolderGoingTest,
                         ::testing::Combine(::testing::ValuesIn(kBackends),
                                            ::testing::ValuesIn(kGoings)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) + "_" +
                                    std::get<1>(test.param).name;
                         });

// The program's own choice is the change notification where the platform has it.
TEST(MakeFileWatcherTest, ChoosesTheChangeNotification) {
    const Watchdog watchdog{30s};
    const test::TempDir dir{"kw-watch-"};
    const auto watcher = MakeFileWatcher({dir.Write("game.bin", "first")});
    dir.Write("game.bin", "rewritten");
    EXPECT_TRUE(NewsOfAChange(*watcher, true));
}

}  // namespace
}  // namespace kw
