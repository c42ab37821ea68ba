// kestrelwing-cli ports: the COM names, their devices and whether each is free.
#include <gmock/gmock.h>

#include "e2e_support.h"

namespace kw::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The line `ports` prints for `name`, without its end.
std::string LineOf(const std::string& out, const std::string& name) {
    const auto at = out.find(name + " ");
    if (at == std::string::npos) return std::string();
    return out.substr(at, out.find('\n', at) - at);
}

TEST(PortsTest, ShowsEachComNameWithItsDeviceAndState) {
    TempDir dir;
    PseudoTerminal free;
    PseudoTerminal held;
    const PortHolder holder(held.Path());
    WriteText(dir / "plain-file", "");
    const std::string missing = dir / "ttyUSB7";
    const std::string plain = dir / "plain-file";

    const RunResult ports =
        RunCli(dir, {"ports"},
               {{"KESTRELWING_PORTS", "COM1=" + free.Path() + ";COM2=" + missing +
                                          ";COM3=" + held.Path() + ";COM9=" + plain}});

    EXPECT_EQ(ports.status, 0) << ports.err;
    struct Expected {
        const char* name;
        std::string device;
        std::string state;
    };
    for (const Expected& e :
         {Expected{"COM1", free.Path(), "free"}, Expected{"COM2", missing, "absent"},
          Expected{"COM3", held.Path(), "held by process " + std::to_string(getpid())},
          Expected{"COM4", "-", "no device"}, Expected{"COM9", plain, "not a serial device"}}) {
        const std::string line = LineOf(ports.out, e.name);
        EXPECT_THAT(line, HasSubstr(" " + e.device + " ")) << ports.out;
        EXPECT_THAT(line, HasSubstr(e.state)) << ports.out;
    }
    // The variable is the whole map: nothing else is probed or listed.
    EXPECT_THAT(ports.out, Not(HasSubstr("without a COM name")));
    EXPECT_THAT(ports.out, HasSubstr("KESTRELWING_PORTS"));
}

// --json read by a real JSON parser: the same names, devices and states as the
// listing, with the node a link leads to and null for what is unknown.
TEST(PortsTest, JsonTellsWhatTheListingTells) {
    TempDir dir;
    PseudoTerminal free;
    PseudoTerminal held;
    const PortHolder holder(held.Path());
    const std::string link = dir / "by-id-adapter";
    fs::create_symlink(free.Path(), link);
    const std::map<std::string, std::string> env{
        {"KESTRELWING_PORTS", "COM1=" + free.Path() + ";COM3=" + held.Path() + ";COM5=" + link}};

    const RunResult human = RunCli(dir, {"ports"}, env);
    const RunResult json = RunCli(dir, {"ports", "--json"}, env);
    ASSERT_EQ(json.status, 0) << json.err;
    WriteText(dir / "ports.json", json.out);
    Child python({"python3", "-c",
                  "import json, sys\n"
                  "d = json.load(open(sys.argv[1]))\n"
                  "print(d['fromVariable'])\n"
                  "for p in d['ports']:\n"
                  "    print(p['name'], p['device'], p['free'], p['state'], p['node'],\n"
                  "          p['product'], p['vendorId'], p['description'])\n",
                  dir / "ports.json"},
                 dir / "py.out", dir / "py.err");
    ASSERT_EQ(python.Wait(), 0) << python.Err() << json.out;

    // The state as the listing words it (the holder's name included).
    const std::string heldLine = LineOf(human.out, "COM3");
    ASSERT_THAT(heldLine, HasSubstr("held by process " + std::to_string(getpid())));
    const std::string heldState = heldLine.substr(heldLine.find("held by"));
    std::string expected = "True\n";
    for (char digit = '1'; digit <= '9'; ++digit) {
        const std::string name = std::string("COM") + digit;
        if (digit == '1')
            expected += name + " " + free.Path() + " True free " + free.Path() + " None None " +
                        free.Path() + "\n";
        else if (digit == '3')
            expected += name + " " + held.Path() + " False " + heldState + " " + held.Path() +
                        " None None " + held.Path() + "\n";
        else if (digit == '5')
            expected += name + " " + link + " True free " + free.Path() + " None None " +
                        free.Path() + "\n";
        else
            expected += name + " None False no device None None None None\n";
    }
    EXPECT_EQ(python.Out(), expected);

    // The listing says the same, the link's node on a line of its own.
    EXPECT_THAT(human.out, HasSubstr("COM5  " + link));
    EXPECT_THAT(human.out, HasSubstr("\n      " + free.Path() + "\n"));
}

// Entries the map ignores get one warning, naming each as written; the
// listing (or its JSON) stays as it is on stdout.
TEST(PortsTest, IgnoredEntriesOfTheVariableGetOneWarning) {
    TempDir dir;
    PseudoTerminal free;
    const std::string map = "COM1=" + free.Path() + ";COM0=/dev/a;junk;COM1=" + free.Path();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"ports"}, std::vector<std::string>{"ports", "--json"}}) {
        const RunResult ports = RunCli(dir, args, {{"KESTRELWING_PORTS", map}});
        EXPECT_EQ(ports.status, 0) << ports.err;
        EXPECT_EQ(ports.err,
                  "kestrelwing-cli: warning: KESTRELWING_PORTS: ignored \"COM0=/dev/a\", "
                  "\"junk\", \"COM1=" +
                      free.Path() +
                      "\" (an entry is COMn=path, n from 1 to 256, each name once)\n");
        EXPECT_THAT(ports.out, HasSubstr(free.Path()));
    }
}

// A bench of more than nine adapters: the variable's COM10 and above are
// listed after COM9, in the order of their numbers.
TEST(PortsTest, TheVariablesNamesAboveNineAreListed) {
    TempDir dir;
    PseudoTerminal tenth;
    PseudoTerminal last;
    const std::string map = "COM256=" + last.Path() + ";COM10=" + tenth.Path();
    const RunResult ports = RunCli(dir, {"ports"}, {{"KESTRELWING_PORTS", map}});
    EXPECT_EQ(ports.status, 0) << ports.err;
    EXPECT_EQ(ports.err, "");
    const auto nine = ports.out.find("COM9 ");
    const auto ten = ports.out.find("COM10 " + tenth.Path());
    const auto highest = ports.out.find("COM256 " + last.Path());
    EXPECT_NE(ten, std::string::npos) << ports.out;
    EXPECT_NE(highest, std::string::npos) << ports.out;
    EXPECT_LT(nine, ten) << ports.out;
    EXPECT_LT(ten, highest) << ports.out;
}

TEST(PortsTest, ProbingLeavesNoLockAndTheSettingsAsFound) {
    TempDir dir;
    Simulator sim(dir, {"--idle-timeout", "60"});

    const RunResult ports = RunCli(dir, {"ports"}, {{"KESTRELWING_PORTS", "COM1=" + sim.Device()}});

    EXPECT_EQ(ports.status, 0) << ports.err;
    EXPECT_THAT(LineOf(ports.out, "COM1"), HasSubstr("free"));
    sim.Stop();
    sim.Wait();
    ExpectPortLeftAsFound(sim);
}

}  // namespace
}  // namespace kw::test
