/*
 * Turns the program's arguments and dropped items into file names: it sorts arguments into options
 * and at most two files, builds the help and version texts, turns file URLs into local paths, and
 * makes a path absolute. Every function here is free-standing and keeps no state.
 * ParseStartArguments decides what the program does at start. LocalPathFromDropped and
 * AbsoluteFileName only turn one name into another.
 */
#include "app/start_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace kw {

namespace {

// Compares `prefix` with the start of `text` one byte at a time, ignoring case, so "FILE:" matches
// "file:". A text shorter than the prefix never matches.
bool StartsWithFolded(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// Gives the value of one hex digit in either case, or -1 when `c` is not a hex digit.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Turns each "%XY" with two hex digits into that byte, so "a%20b" becomes "a b". A '%' without two
// hex digits after it, as in "%zz" or a '%' near the end of the text, is kept as it is.
std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The check `i + 2 < size` makes sure both digits exist, so a "%41" that ends the text is
        // still decoded.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

// The first --help or --version wins, even when later arguments are bad. After "--", every
// argument is a file, even "-x". A lone "-" also counts as a file, because it has only one
// character.
StartRequest ParseStartArguments(const std::vector<std::string>& arguments) {
    StartRequest request;
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            request.action = StartRequest::Action::kHelp;
            return request;
        } else if (!optionsEnded && argument == "--version") {
            request.action = StartRequest::Action::kVersion;
            return request;
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            request.action = StartRequest::Action::kError;
            request.error = "unknown option " + argument;
            return request;
        } else {
            files.push_back(argument);
        }
    }
    // Three names, such as a.bin b.cfg c.cfg, give an error rather than an ignored extra file.
    if (files.size() > 2) {
        request.action = StartRequest::Action::kError;
        request.error = "too many files: at most a binary and a configuration file";
        return request;
    }
    if (!files.empty()) request.binary = files[0];
    if (files.size() > 1) request.config = files[1];
    return request;
}

std::string StartUsageText(const std::string& programName) {
    // Each argument on a line of its own, its text indented below, lines of
    // at most 44 characters: a message box shows this in a proportional font,
    // where spaces after a word align nothing, and Wine's box breaks lines
    // longer than about 48 characters of its font.
    return "Usage: " + programName +
           " [BINARY [CONFIG]]\n"
           "Loads a game into the Kestrelwing\n"
           "cartridge over a serial port.\n"
           "\n"
           "BINARY\n"
           "    a cartridge binary (.bin, .itv) or\n"
           "    ROM image (.rom) for the binary box;\n"
           "    a .cfg of the same name beside it\n"
           "    fills the config box\n"
           "CONFIG\n"
           "    a memory-map configuration file\n"
           "    (.cfg) for the config box\n"
           "--help\n"
           "    show this text and exit\n"
           "--version\n"
           "    show the version and exit\n"
           "\n"
           "The command line without a dialog is\n"
           "kestrelwing-cli.\n";
}

// KW_VERSION is joined to the space as a neighbouring literal, so it has to expand to a string
// literal.
std::string StartVersionText(const std::string& programName) {
    return programName + " " KW_VERSION "\n";
}

std::string LocalPathFromDropped(const std::string& item) {
    if (!StartsWithFolded(item, "file:")) {
        // Another scheme ("http://...") names no local file.
        const std::size_t colon = item.find("://");
        return colon != std::string::npos && colon > 1 ? std::string() : item;
    }
    std::string rest = item.substr(5);
    if (rest.rfind("//", 0) == 0) {
        // file://host/path: only the local host names a file here.
        const std::size_t pathStart = rest.find('/', 2);
        const std::string host =
            rest.substr(2, pathStart == std::string::npos ? std::string::npos : pathStart - 2);
        if (!host.empty() && host != "localhost") return {};
        rest = pathStart == std::string::npos ? std::string() : rest.substr(pathStart);
    }
    // Decoding comes after the host is split off, so an encoded "%2F" cannot move where the host
    // ends.
    std::string path = PercentDecoded(rest);
    // file:///C:/roms/a.bin names C:/roms/a.bin.
    if (path.size() >= 3 && path[0] == '/' && std::isalpha(static_cast<unsigned char>(path[1])) &&
        path[2] == ':')
        path.erase(0, 1);
    return path;
}

std::string AbsoluteFileName(const std::string& path) {
    // From UTF-8 explicitly: on Windows the narrow form would be the ANSI code page.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(
        std::filesystem::path(std::u8string(path.begin(), path.end())), error);
    // When the path cannot be made absolute, the name is returned unchanged. lexically_normal only
    // edits the text: "/h/./r/../a.bin" becomes "/h/a.bin", and no links are resolved.
    if (error) return path;
    const std::u8string text = absolute.lexically_normal().u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace kw
