// The program's resources as the system reads them from the module: icon 128,
// clip 130 (and that the animation control plays it), the rate list of
// template 102, the version and the manifest's common controls.
#include <windows.h>
// windows.h first
#include <commctrl.h>

#include <cstdint>
#include <cstring>
#include <string_view>

#include "app/loader_dlg.h"
#include "app/resource_ids.h"
#include "tests/app/win32/dialog_fixture.h"

namespace kw::test {
namespace {

// Finds a resource of the given type and id in the program's own module and returns a view of its
// bytes, or an empty view when it is missing; the bytes stay in place while the module is loaded,
// so the view outlives the call.
std::string_view Resource(const wchar_t* type, int id) {
    const HMODULE module = ::GetModuleHandleW(nullptr);
    const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (!found) return {};
    return {static_cast<const char*>(::LockResource(::LoadResource(module, found))),
            ::SizeofResource(module, found)};
}

template <typename T>
T At(std::string_view bytes, std::size_t offset) {
    T value{};
    if (offset + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The chunks of a RIFF list's body, in order: four-character code and data.
std::vector<std::pair<std::string, std::string_view>> Chunks(std::string_view body) {
    std::vector<std::pair<std::string, std::string_view>> chunks;
    std::size_t at = 0;
    // Each chunk is a four-character code, a 32-bit size and the data, padded to an even length: a
    // size of 5 moves on by 8 + 5 + 1 = 14. The loop stops when fewer than 8 bytes are left for a
    // header.
    while (at + 8 <= body.size()) {
        const auto size = At<std::uint32_t>(body, at + 4);
        // substr clamps, so a size running past the end gives only the bytes that are there.
        chunks.emplace_back(std::string(body.substr(at, 4)), body.substr(at + 8, size));
        at += 8 + size + (size & 1);
    }
    return chunks;
}

// The first chunk or list ("LIST" + type) of that code in `body`.
std::string_view Find(std::string_view body, std::string_view code) {
    for (const auto& [fourcc, data] : Chunks(body)) {
        if (fourcc == code) return data;
        // A LIST's data starts with its type code; returning what follows lets Chunks and Find
        // walk into the list.
        if (fourcc == "LIST" && data.substr(0, 4) == code) return data.substr(4);
    }
    // Empty when nothing matches, which reads as zeros through At.
    return {};
}

TEST(ResourcesTest, Icon128HoldsA32And16PixelImageIn16Colours) {
    // A group icon is a 6-byte header, with the image count at offset 4, then 14-byte entries.
    const std::string_view group = Resource(MAKEINTRESOURCEW(14), IDI_LOADER);  // RT_GROUP_ICON
    ASSERT_EQ(At<std::uint16_t>(group, 4), 2) << "images";
    for (int i = 0; i < 2; ++i) {
        // Entry i starts at 6 + 14 i, 6 for the first and 20 for the second; width, height and
        // colour count are its first three bytes, bits per pixel the word at 6.
        const std::size_t entry = 6 + 14 * static_cast<std::size_t>(i);
        EXPECT_EQ(At<std::uint8_t>(group, entry), i == 0 ? 32 : 16) << "width of image " << i;
        EXPECT_EQ(At<std::uint8_t>(group, entry + 1), i == 0 ? 32 : 16) << "height of image " << i;
        EXPECT_EQ(At<std::uint8_t>(group, entry + 2), 16) << "colours of image " << i;
        EXPECT_EQ(At<std::uint16_t>(group, entry + 6), 4) << "bits per pixel of image " << i;
    }
}

TEST(ResourcesTest, Clip130IsARiffAviOfEight32PixelFramesAt15PerSecond) {
    const std::string_view avi = Resource(L"AVI", IDR_BUSY_CLIP);
    // RIFF, a 32-bit size and the form type come first, so the chunks start at 12.
    ASSERT_GE(avi.size(), 12u);
    ASSERT_EQ(avi.substr(0, 4), "RIFF");
    ASSERT_EQ(avi.substr(8, 4), "AVI ");
    const std::string_view body = avi.substr(12);
    const std::string_view header = Find(body, "hdrl");
    const std::string_view main = Find(header, "avih");
    // 66667 microseconds is a fifteenth of a second, rounded; the main header keeps total frames
    // at 16 and the stream count at 24.
    EXPECT_EQ(At<std::uint32_t>(main, 0), 66667u) << "microseconds a frame";
    EXPECT_EQ(At<std::uint32_t>(main, 16), 8u) << "frames";
    EXPECT_EQ(At<std::uint32_t>(main, 24), 1u) << "streams";
    const std::string_view stream = Find(header, "strl");
    const std::string_view streamHeader = Find(stream, "strh");
    EXPECT_EQ(streamHeader.substr(0, 4), "vids");
    // The stream header's rate divided by its scale is frames a second; the scale sits at 20 and
    // the rate at 24.
    const auto scale = At<std::uint32_t>(streamHeader, 20);
    // Guards the division below.
    ASSERT_NE(scale, 0u);
    EXPECT_EQ(At<std::uint32_t>(streamHeader, 24) / scale, 15u) << "frames a second";
    // strf holds a bitmap header: width at 4, height at 8, bits per pixel at 14, compression at
    // 16.
    const std::string_view format = Find(stream, "strf");
    EXPECT_EQ(At<std::int32_t>(format, 4), 32);
    EXPECT_EQ(At<std::int32_t>(format, 8), 32);
    EXPECT_EQ(At<std::uint16_t>(format, 14), 24) << "bits per pixel";
    EXPECT_EQ(At<std::uint32_t>(format, 16), 0u) << "uncompressed (BI_RGB)";
    EXPECT_EQ(std::string(Find(stream, "strn").data()), "Running Man");
    int frames = 0;
    // Each frame is a 00db chunk of 32 × 32 pixels at 3 bytes each, 3072 bytes.
    for (const auto& [fourcc, data] : Chunks(Find(body, "movi"))) {
        EXPECT_EQ(fourcc, "00db");
        EXPECT_EQ(data.size(), 32u * 32u * 3u);
        ++frames;
    }
    EXPECT_EQ(frames, 8);
    // The index gives 16 bytes to each of the eight frames, 128 in all.
    EXPECT_EQ(Find(body, "idx1").size(), 8u * 16u) << "one index entry a frame";
}

TEST(ResourcesTest, TemplatesRateListIsTheDialogLogicsSevenRates) {
    // Per entry: control, message, length as a 32-bit count, the bytes.
    const std::string_view init = Resource(MAKEINTRESOURCEW(240), IDD_LOADER_DIALOG);
    std::vector<std::string> rates;
    std::size_t at = 0;
    // The list ends at a control id of 0, or when fewer than 8 bytes remain for an entry header.
    while (at + 8 <= init.size() && At<std::uint16_t>(init, at) != 0) {
        EXPECT_EQ(At<std::uint16_t>(init, at), IDC_BAUD);
        const auto length = At<std::uint32_t>(init, at + 4);
        // The rate is read as a NUL-ended string from the entry's bytes; the counted length, not
        // the string, moves on to the next entry.
        rates.emplace_back(init.data() + at + 8);
        at += 8 + length;
    }
    // The template must list the same rates as the dialog logic, in the same order.
    EXPECT_EQ(rates, std::vector<std::string>(std::begin(CLoaderDlg::kBaudRates),
                                              std::end(CLoaderDlg::kBaudRates)));
}

TEST(ResourcesTest, VersionNamesTheProgramAndItsVersion) {
    const std::string_view version = Resource(MAKEINTRESOURCEW(16), 1);  // RT_VERSION
    ASSERT_FALSE(version.empty());
    // VerQueryValue wants a writable copy.
    std::string copy(version);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    ASSERT_TRUE(::VerQueryValueW(copy.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
    // The high word of each MS value is the major number and the low word the minor, and the LS
    // value holds build and revision: 1, 0, 0 and 1.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));

    const std::pair<const wchar_t*, const wchar_t*> texts[] = {
        {L"FileVersion", L"1.0.0"},        {L"ProductVersion", L"1.0.0"},
        {L"FileDescription", L"Kestrelwing"}, {L"InternalName", L"Kestrelwing"},
        {L"ProductName", L"Kestrelwing"},  {L"OriginalFilename", L"Kestrelwing.EXE"},
        {L"CompanyName", L" "},            {L"LegalCopyright", L" "},
    };
    for (const auto& [name, expected] : texts) {
        wchar_t* value = nullptr;
        // 040904B0 is language 0x0409 with code page 0x04B0, the same pair the Translation entry
        // holds.
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        ASSERT_TRUE(::VerQueryValueW(copy.data(), path.c_str(), reinterpret_cast<void**>(&value),
                                     &size))
            << Narrow(name);
        EXPECT_EQ(std::wstring(value), expected) << Narrow(name);
    }
    WORD* translation = nullptr;
    ASSERT_TRUE(::VerQueryValueW(copy.data(), L"\\VarFileInfo\\Translation",
                                 reinterpret_cast<void**>(&translation), &size));
    EXPECT_EQ(translation[0], 0x0409);
    // 1200 is 0x04B0, the UTF-16 code page.
    EXPECT_EQ(translation[1], 1200);
}

TEST(ResourcesTest, ManifestBringsCommonControlsVersion6AndPerMonitorDpi) {
    // The version 6 library is the side-by-side assembly's (whose own version
    // number Wine reports as 5.81).
    const HMODULE comctl32 = ::GetModuleHandleW(L"comctl32.dll");
    // GetModuleHandleW loads nothing, so this finds the library only if the program has loaded it.
    ASSERT_NE(comctl32, nullptr);
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(comctl32, path, MAX_PATH);
    const std::string loaded = Narrow(path);
    // The loaded file's path must lie in the version 6.0 side-by-side folder of common controls.
    EXPECT_NE(loaded.find("common-controls_6595b64144ccf1df_6.0."), std::string::npos) << loaded;

    const std::string manifest(Resource(MAKEINTRESOURCEW(24), 1));  // RT_MANIFEST
    // Searched as text: the dpiAwareness element must be there and hold PerMonitorV2.
    EXPECT_NE(manifest.find("<dpiAwareness"), std::string::npos);
    EXPECT_NE(manifest.find(">PerMonitorV2"), std::string::npos);
}

class ClipTest : public DialogFixture {};

// Each frame the control draws is the clip's frame, pixel for pixel.
TEST_F(ClipTest, AnimationControlDrawsTheClipsFrames) {
    const std::string_view avi = Resource(L"AVI", IDR_BUSY_CLIP);
    std::vector<std::string_view> frames;
    // The clip's frames, in stream order, to compare with what the control draws.
    for (const auto& chunk : Chunks(Find(avi.substr(12), "movi"))) frames.push_back(chunk.second);
    ASSERT_EQ(frames.size(), 8u);
    Run([&](HWND dialog) {
        const HWND clip = ::GetDlgItem(dialog, IDC_ANIMATE);
        ::ShowWindow(clip, SW_SHOW);
        for (int frame : {0, 3, 6}) {
            // From and to the same frame: draws that one frame.
            ::SendMessageW(clip, ACM_PLAY, 1, MAKELPARAM(frame, frame));
            // The predicate never holds, so this pumps messages for the full 100 ms to let the
            // control draw.
            PumpUntil([] { return false; }, std::chrono::milliseconds(100));
            const HDC dc = ::GetDC(clip);
            int differing = 0;
            for (int y = 0; y < 32; ++y) {
                for (int x = 0; x < 32; ++x) {
                    // Bottom-up rows of blue, green, red.
                    const std::size_t at = static_cast<std::size_t>((31 - y) * 96 + x * 3);
                    const auto* bgr = reinterpret_cast<const unsigned char*>(frames[static_cast<std::size_t>(frame)].data() + at);
                    // GetPixel gives red, green, blue, so the stored blue, green, red bytes are
                    // swapped before comparing.
                    if (::GetPixel(dc, x, y) != RGB(bgr[2], bgr[1], bgr[0])) ++differing;
                }
            }
            ::ReleaseDC(clip, dc);
            EXPECT_EQ(differing, 0) << "pixels of frame " << frame;
        }
        ::ShowWindow(clip, SW_HIDE);
    });
}

}  // namespace
}  // namespace kw::test
