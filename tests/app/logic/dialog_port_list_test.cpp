// The dialog's port list on its own, over a fake window and fake devices:
// what it lists and selects, and what a poll tells the dialog to do.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/port_list.h"
#include "tests/app/logic/dialog_fakes.h"

using namespace kw;
using namespace kw::test;
using ::testing::StartsWith;
using Strings = std::vector<std::string>;

namespace {

// A port list whose devices the test plugs in and pulls out.
struct ListRig {
    explicit ListRig(const Strings& ports) : variable(DialogRig::Mapping(ports)) { Present(ports); }

    // The devices present from now on; the next poll sees them.
    void Present(const Strings& ports) {
        for (const std::string& name : ports) opener.lines["/fake/" + name];
        ::setenv(PortMap::kEnvironmentVariable, DialogRig::Mapping(ports).c_str(), 1);
    }
    FakeLine& Line(const std::string& name) { return opener.lines.at("/fake/" + name); }

    PortsVariable variable;
    FakeWindow window;
    FakePorts opener;
    PortList list{window, opener};
};

TEST(PortList, StartListsTheFreePortsAndSelectsTheSavedOne) {
    ListRig rig({"COM1", "COM2", "COM3"});
    rig.Line("COM3").refuseOpen = true;  // another program holds it
    rig.list.Start({});
    rig.list.SelectSaved("com2");
    rig.list.ShowInfo();

    EXPECT_EQ(rig.window.lists[IDC_PORT].entries, (Strings{"COM1", "COM2"}));
    EXPECT_EQ(rig.list.Count(), 2);
    EXPECT_EQ(rig.window.Selected(IDC_PORT), "COM2");
    EXPECT_EQ(rig.list.Map().Resolve("COM2"), "/fake/COM2");
    EXPECT_EQ(rig.window.texts[IDC_PORT_INFO], "COM2 is /fake/COM2");
    // Probed and let go: the list holds no port.
    EXPECT_FALSE(rig.Line("COM1").open);
    EXPECT_FALSE(rig.Line("COM2").open);
}

TEST(PortList, ASavedPortNotListedLeavesTheFirstSelected) {
    ListRig rig({"COM1", "COM2"});
    rig.list.Start({});
    rig.list.SelectSaved("COM7");
    EXPECT_EQ(rig.window.Selected(IDC_PORT), "COM1");
}

TEST(PortList, APollWithNothingChangedProbesNothingAndReportsNothing) {
    ListRig rig({"COM1"});
    rig.list.Start({});
    rig.list.SelectSaved("");
    const std::size_t calls = rig.Line("COM1").calls.size();

    const PortList::PollResult result = rig.list.Poll("COM1");
    EXPECT_FALSE(result.heldGone);
    EXPECT_FALSE(result.firstSelected);
    EXPECT_EQ(rig.Line("COM1").calls.size(), calls);
}

// The held port's device went away: the dialog is told to let it go, and
// nothing else is selected in its place.
TEST(PortList, APollReportsTheHeldPortGone) {
    ListRig rig({"COM1", "COM2"});
    rig.list.Start({});
    rig.list.SelectSaved("COM2");

    rig.Present({"COM1"});
    const PortList::PollResult result = rig.list.Poll("COM2");
    EXPECT_TRUE(result.heldGone);
    EXPECT_FALSE(result.firstSelected);
    EXPECT_EQ(rig.window.lists[IDC_PORT].entries, (Strings{"COM1"}));
    EXPECT_EQ(rig.window.Selected(IDC_PORT), "");
    EXPECT_THAT(rig.window.texts[IDC_PORT_INFO], StartsWith("COM2 went away"));

    // It comes back: selected again, and the held port (none now) is not gone.
    rig.Present({"COM1", "COM2"});
    const PortList::PollResult back = rig.list.Poll("");
    EXPECT_FALSE(back.heldGone);
    EXPECT_FALSE(back.firstSelected);
    EXPECT_EQ(rig.window.Selected(IDC_PORT), "COM2");
}

// A port comes while the user has none: it is selected, and the dialog is
// told to open it at the next Download.
TEST(PortList, APortThatComesToAnEmptyListIsSelectedForOpening) {
    ListRig rig({});
    rig.list.Start({});
    rig.list.SelectSaved("");
    EXPECT_EQ(rig.list.Count(), 0);

    rig.Present({"COM3"});
    const PortList::PollResult result = rig.list.Poll("");
    EXPECT_FALSE(result.heldGone);
    EXPECT_TRUE(result.firstSelected);
    EXPECT_EQ(rig.window.Selected(IDC_PORT), "COM3");
    EXPECT_FALSE(rig.Line("COM3").open);
}

// The user's choice is their port from then on: it is the one taken back.
TEST(PortList, TheUsersChoiceIsTheOneTakenBack) {
    ListRig rig({"COM1", "COM2"});
    rig.list.Start({});
    rig.list.SelectSaved("");
    rig.window.Select(IDC_PORT, 1);
    rig.list.TakeChoice();

    rig.Present({"COM1"});
    rig.list.Poll("");
    EXPECT_EQ(rig.window.Selected(IDC_PORT), "");
    rig.Present({"COM1", "COM2"});
    rig.list.Poll("");
    EXPECT_EQ(rig.window.Selected(IDC_PORT), "COM2");
}

}  // namespace
