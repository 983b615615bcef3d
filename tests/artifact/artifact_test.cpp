// The shipped file itself: a 64-bit Windows DLL whose imports are exactly the hook library's
// eight functions and what the code and runtime need from Windows' own DLLs. The DLL under
// test is named by AUTOHELI_PLUGIN, so the same checks run on every build of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <windows.h>

namespace {

struct Image {
    std::vector<uint8_t> bytes;
    uint32_t             peOffset = 0;

    uint16_t U16(size_t at) const { return static_cast<uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8); }
    uint32_t U32(size_t at) const { return U16(at) | static_cast<uint32_t>(U16(at + 2)) << 16; }
    uint64_t U64(size_t at) const { return U32(at) | static_cast<uint64_t>(U32(at + 4)) << 32; }
    std::string Text(size_t at) const { return std::string(reinterpret_cast<const char*>(&bytes.at(at))); }

    size_t OptionalHeader() const { return peOffset + 24; }
    size_t SectionTable() const { return OptionalHeader() + U16(peOffset + 20); }
    uint16_t SectionCount() const { return U16(peOffset + 6); }
    uint32_t Directory(int index) const { return U32(OptionalHeader() + 112 + 8 * index); }

    // File offset of a relative virtual address, through the section table.
    size_t Offset(uint32_t rva) const
    {
        for (uint16_t i = 0; i < SectionCount(); ++i) {
            const size_t section = SectionTable() + 40u * i;
            const uint32_t address = U32(section + 12), size = std::max(U32(section + 8), U32(section + 16));
            if (rva >= address && rva < address + size)
                return rva - address + U32(section + 20);
        }
        throw std::runtime_error("address outside every section");
    }
};

const char* PluginPath()
{
    const char* path = std::getenv("AUTOHELI_PLUGIN");
    return path ? path : "(AUTOHELI_PLUGIN not set)";
}

Image ReadImage(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    Image image;
    image.bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (image.bytes.size() > 0x40)
        image.peOffset = image.U32(0x3C);
    return image;
}

// DLL name -> names imported from it; an import by ordinal shows as "#ordinal".
std::map<std::string, std::set<std::string>> Imports(const Image& image)
{
    std::map<std::string, std::set<std::string>> imports;
    const uint32_t directory = image.Directory(1);
    for (size_t descriptor = image.Offset(directory); image.U32(descriptor + 12) != 0; descriptor += 20) {
        std::set<std::string>& names = imports[image.Text(image.Offset(image.U32(descriptor + 12)))];
        const uint32_t lookup = image.U32(descriptor) ? image.U32(descriptor) : image.U32(descriptor + 16);
        for (size_t thunk = image.Offset(lookup); image.U64(thunk) != 0; thunk += 8) {
            const uint64_t entry = image.U64(thunk);
            if (entry >> 63) {
                std::string ordinal = "#";
                ordinal += std::to_string(entry & 0xFFFF);
                names.insert(ordinal);
            } else {
                names.insert(image.Text(image.Offset(static_cast<uint32_t>(entry)) + 2));
            }
        }
    }
    return imports;
}

// Section names, as the image's section table gives them (at most 8 bytes each).
std::vector<std::string> SectionNames(const Image& image)
{
    std::vector<std::string> names;
    for (uint16_t i = 0; i < image.SectionCount(); ++i) {
        const auto name = reinterpret_cast<const char*>(&image.bytes.at(image.SectionTable() + 40u * i));
        names.emplace_back(name, std::find(name, name + 8, '\0'));
    }
    return names;
}

// The names a module-definition file exports, one per line after EXPORTS, quotes removed.
std::set<std::string> DefExports(const char* path)
{
    std::ifstream         file(path);
    std::set<std::string> names;
    bool                  exports = false;
    for (std::string line; std::getline(file, line);) {
        line.erase(0, line.find_first_not_of(" \t"));
        line.erase(line.find_last_not_of(" \t\r") + 1);
        if (line.empty() || line[0] == ';')
            continue;
        if (line == "EXPORTS")
            exports = true;
        else if (exports)
            names.insert(line.front() == '"' ? line.substr(1, line.size() - 2) : line);
    }
    return names;
}

class ArtifactTest : public testing::Test {
protected:
    static void SetUpTestSuite() { image = ReadImage(PluginPath()); }
    static Image image;
};
Image ArtifactTest::image;

TEST_F(ArtifactTest, IsA64BitWindowsDll)
{
    ASSERT_GT(image.bytes.size(), 0x200u) << "cannot read " << PluginPath();
    EXPECT_EQ(0x5A4D, image.U16(0));                     // "MZ"
    EXPECT_EQ(0x00004550u, image.U32(image.peOffset));   // "PE\0\0"
    EXPECT_EQ(0x8664, image.U16(image.peOffset + 4));    // x86-64
    EXPECT_TRUE(image.U16(image.peOffset + 22) & 0x2000) << "not marked as a DLL";
    EXPECT_EQ(0x20B, image.U16(image.OptionalHeader())); // PE32+
    EXPECT_NE(0u, image.U32(image.OptionalHeader() + 16)) << "no entry point";
}

TEST_F(ArtifactTest, ImportsExactlyTheHookLibraryAndWindowsOwnDlls)
{
    ASSERT_GT(image.bytes.size(), 0x200u);
    const std::map<std::string, std::set<std::string>> imports = Imports(image);
    const std::set<std::string> hookLibrary = {
        "?scriptRegister@@YAXPEAUHINSTANCE__@@P6AXXZ@Z", "?scriptUnregister@@YAXP6AXXZ@Z",
        "?keyboardHandlerRegister@@YAXP6AXKGEHHHH@Z@Z",  "?keyboardHandlerUnregister@@YAXP6AXKGEHHHH@Z@Z",
        "?scriptWait@@YAXK@Z",                           "?nativeInit@@YAX_K@Z",
        "?nativePush64@@YAX_K@Z",                        "?nativeCall@@YAPEA_KXZ",
    };
    // For the record: what the shipped file asks of the system.
    std::printf("%s: %zu bytes\n", PluginPath(), image.bytes.size());
    for (const auto& [dll, names] : imports) {
        std::printf("  %s:", dll.c_str());
        for (const std::string& name : names)
            std::printf(" %s", name.c_str());
        std::printf("\n");
    }
    ASSERT_EQ(1u, imports.count("ScriptHookV.dll"));
    EXPECT_EQ(hookLibrary, imports.at("ScriptHookV.dll"));
    // Whether the compiler made the names from the declarations or was given them, they are
    // the ones the import library was made from.
    EXPECT_EQ(DefExports(AUTOHELI_HOOK_LIBRARY_DEF), imports.at("ScriptHookV.dll"));

    // Beside the hook library only the system's own DLLs: the C++ runtime is linked in.
    for (const auto& [dll, names] : imports) {
        std::string lower = dll;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_TRUE(dll == "ScriptHookV.dll" || lower == "kernel32.dll" || lower == "msvcrt.dll")
            << "imports from " << dll;
    }

    // Time only through GetTickCount, and the date the log starts with only through
    // GetLocalTime, both by name, so that a host can give the plugin its clock.
    ASSERT_EQ(1u, imports.count("KERNEL32.dll"));
    EXPECT_EQ(1u, imports.at("KERNEL32.dll").count("GetTickCount"));
    EXPECT_EQ(1u, imports.at("KERNEL32.dll").count("GetLocalTime"));
    for (const auto& [dll, names] : imports)
        for (const char* clock : {"GetTickCount64", "QueryPerformanceCounter", "GetSystemTimeAsFileTime",
                                  "GetSystemTime", "timeGetTime", "_time64", "clock", "time"})
            EXPECT_EQ(0u, names.count(clock)) << dll << "!" << clock;
}

TEST_F(ArtifactTest, ExportsNothing)
{
    ASSERT_GT(image.bytes.size(), 0x200u);
    const uint32_t directory = image.Directory(0);
    if (directory == 0)
        return;
    const size_t exports = image.Offset(directory);
    EXPECT_EQ(0u, image.U32(exports + 20)) << "functions exported";
    EXPECT_EQ(0u, image.U32(exports + 24)) << "names exported";
}

// The Microsoft-ABI build links no runtime, so nothing would run an initialiser it carried:
// a static constructor, a C initialiser or a thread-local callback would be silently skipped
// in the game. Its DLL must therefore hold none.
// The version resource, read back through Windows' own version functions as a file's
// Properties show it: the fixed part, and the strings of the first translation it lists.
TEST_F(ArtifactTest, CarriesTheProjectVersion)
{
    DWORD       unused = 0;
    const DWORD size = GetFileVersionInfoSizeA(PluginPath(), &unused);
    ASSERT_NE(0u, size) << "no version resource in " << PluginPath();
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(PluginPath(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT              length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_EQ(0xFEEF04BDu, fixed->dwSignature);
    const DWORD major = AUTOHELI_VERSION_MAJOR, minor = AUTOHELI_VERSION_MINOR, patch = AUTOHELI_VERSION_PATCH;
    EXPECT_EQ(major << 16 | minor, fixed->dwFileVersionMS);
    EXPECT_EQ(patch << 16, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
    EXPECT_EQ(fixed->dwFileVersionLS, fixed->dwProductVersionLS);
    EXPECT_EQ(static_cast<DWORD>(VFT_DLL), fixed->dwFileType);

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    ASSERT_GE(length, 4u);
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
    const auto text = [&](const char* name) {
        char* value = nullptr;
        UINT  chars = 0;
        const std::string query = prefix + std::string(name);
        if (!VerQueryValueA(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &chars) || !value)
            return std::string("(missing)");
        return std::string(value);
    };
    // For the record: what a player sees.
    std::printf("version resource of %s: %lu.%lu.%lu.%lu\n", PluginPath(), fixed->dwFileVersionMS >> 16,
                fixed->dwFileVersionMS & 0xFFFF, fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFF);
    for (const char* name : {"FileDescription", "FileVersion", "ProductName", "ProductVersion", "OriginalFilename",
                             "InternalName", "LegalCopyright"})
        std::printf("  %s: %s\n", name, text(name).c_str());

    EXPECT_EQ(AUTOHELI_VERSION, text("FileVersion"));
    EXPECT_EQ(AUTOHELI_VERSION, text("ProductVersion"));
    EXPECT_EQ("autoheli", text("ProductName"));
    EXPECT_EQ("autoheli.asi", text("OriginalFilename"));
    EXPECT_NE(std::string::npos, text("FileDescription").find("autoheli"));
    EXPECT_EQ(0u, text("LegalCopyright").rfind("Copyright ", 0)) << text("LegalCopyright");
}

class NoRuntimeArtifactTest : public ArtifactTest {};

// Built without a runtime, it asks Windows for exactly what its code calls: the clocks, and the
// file calls of its settings and its log, as the .def file of its import library lists them;
// the copies, fills and lengths the compiler may call are its own. No other DLL but the hook
// library.
TEST_F(NoRuntimeArtifactTest, ImportsFromWindowsExactlyWhatItsDefFilesList)
{
    ASSERT_GT(image.bytes.size(), 0x200u);
    const std::map<std::string, std::set<std::string>> imports = Imports(image);
    ASSERT_EQ(1u, imports.count("KERNEL32.dll"));
    EXPECT_EQ(DefExports(AUTOHELI_KERNEL32_DEF), imports.at("KERNEL32.dll"));
    EXPECT_EQ((std::set<std::string>{"CloseHandle", "CreateFileW", "GetFileAttributesExW", "GetLocalTime",
                                     "GetModuleFileNameW", "GetTickCount", "MoveFileExW", "ReadFile", "WideCharToMultiByte", "WriteFile"}),
              imports.at("KERNEL32.dll"));
    std::set<std::string> dlls;
    for (const auto& [dll, names] : imports)
        dlls.insert(dll);
    EXPECT_EQ((std::set<std::string>{"KERNEL32.dll", "ScriptHookV.dll"}), dlls);
}

TEST_F(NoRuntimeArtifactTest, CarriesNoInitialisers)
{
    ASSERT_GT(image.bytes.size(), 0x200u);
    const std::vector<std::string> sections = SectionNames(image);
    ASSERT_NE(sections.end(), std::find(sections.begin(), sections.end(), ".text")) << "section table not read";
    for (const std::string& name : sections)
        EXPECT_NE(".CRT", name) << "the DLL holds start-up or shut-down entries (.CRT$X*) that nothing runs";
    EXPECT_EQ(0u, image.Directory(9)) << "the DLL has thread-local storage, whose callbacks the loader runs";
}

} // namespace
