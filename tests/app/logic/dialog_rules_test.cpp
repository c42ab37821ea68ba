// The small rules under the dialog logic: the application name, what a pick
// reports, and the queue that carries a worker's calls to the UI thread.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/app_name.h"
#include "app/file_picker.h"
#include "app/ui_work_queue.h"

using namespace kw;

// Names are split after the last slash or backslash, or after a drive's colon as in C:Loader3.exe.
// Only the final dot of that last part counts. So my.loader.exe gives my.loader, an upper-case EXE
// goes too, and the dot in kw.d is ignored.
TEST(ApplicationName, IsTheProgramFileNameWithoutItsLastExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/Kestrelwing", "Kestrelwing"},
        {"C:\\Program Files\\Kestrelwing\\Kestrelwing.EXE", "Kestrelwing"},
        {"/opt/kw/Loader2.exe", "Loader2"},
        {"C:\\tools\\my.loader.exe", "my.loader"},
        {"/home/u/kw.d/Kestrelwing", "Kestrelwing"},
        {"C:Loader3.exe", "Loader3"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(ApplicationNameFromPath(path), name) << path;
}

// Only the final dot after the last separator starts the extension. So old.rev.bin has extension
// bin, and the dot in roms.d gives noext none.
TEST(PickedFile, SplitsFolderNameAndLastExtension) {
    struct Case {
        const char* path;
        const char* fileName;
        const char* extension;
    };
    const Case cases[] = {
        {"/roms/game.bin", "game.bin", "bin"},
        {"C:\\ROMS\\old.rev.bin", "old.rev.bin", "bin"},
        {"/roms.d/noext", "noext", ""},
    };
    for (const Case& c : cases) {
        const PickedFile picked = DescribePick(c.path);
        EXPECT_EQ(picked.fileName, c.fileName) << c.path;
        EXPECT_EQ(picked.extension, c.extension) << c.path;
    }
}

namespace {

// Wake may be called from the worker thread, so the count is atomic.
class CountingWake : public UiThread {
  public:
    void Wake() override { ++wakes; }
    std::atomic<int> wakes{0};
};

}  // namespace

TEST(UiWorkQueue, RunsAWorkersCallsInOrderOnTheUiThread) {
    CountingWake wake;
    UiWorkQueue queue(wake);
    const std::thread::id ui = std::this_thread::get_id();
    std::vector<int> seen;
    bool allOnUi = true;
    std::atomic<bool> workerDone{false};

    std::thread worker([&] {
        for (int i = 0; i < 20; ++i) {
            queue.Run([&, i] {
                seen.push_back(i);
                allOnUi = allOnUi && std::this_thread::get_id() == ui;
            });
        }
        queue.Post([&] { workerDone = true; });
    });
    // ServeUntil runs the queued calls on this thread until the worker's last post has run. Each
    // Run from the worker is served here, in the order it was made.
    queue.ServeUntil([&] { return workerDone.load(); });
    worker.join();

    std::vector<int> expected;
    for (int i = 0; i < 20; ++i) expected.push_back(i);
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(allOnUi);
    // There is at least one wake per queued call: twenty Run calls plus the Post.
    EXPECT_GE(wake.wakes.load(), 21);
}

TEST(UiWorkQueue, RunsAtOnceWhenCalledOnTheUiThread) {
    CountingWake wake;
    UiWorkQueue queue(wake);
    bool ran = false;
    queue.Run([&] { ran = true; });
    EXPECT_TRUE(ran);
    // On the UI thread, Run calls the function before returning and never wakes the queue.
    EXPECT_EQ(wake.wakes.load(), 0);
}
