// The version resource of the Windows DLL: what Windows and hosts show as the
// file's company, description, product and version.

#include "PluginHarness.h"

#include <windows.h>

#include <cstdio>

namespace
{
    struct VersionInfo
    {
        std::vector<char> data;
        std::string block; // "\StringFileInfo\<language><code page>\"

        std::string value (const std::string& name) const
        {
            void* text = nullptr;
            UINT length = 0;
            auto* info = const_cast<char*> (data.data());
            if (! VerQueryValueA (info, (block + name).c_str(), &text, &length) || text == nullptr)
                return "(missing)";
            return std::string (static_cast<const char*> (text));
        }

        const VS_FIXEDFILEINFO* fixed() const
        {
            void* p = nullptr;
            UINT length = 0;
            auto* info = const_cast<char*> (data.data());
            if (! VerQueryValueA (info, "\\", &p, &length) || length < sizeof (VS_FIXEDFILEINFO))
                return nullptr;
            return static_cast<const VS_FIXEDFILEINFO*> (p);
        }
    };

    // Reads the version resource, and finds its string table through the
    // first translation it lists.
    bool readVersionInfo (const std::string& path, VersionInfo& result)
    {
        DWORD unused = 0;
        const auto size = GetFileVersionInfoSizeA (path.c_str(), &unused);
        if (size == 0)
            return false;

        result.data.assign (size, 0);
        if (! GetFileVersionInfoA (path.c_str(), 0, size, result.data.data()))
            return false;

        struct Translation
        {
            WORD language, codePage;
        };
        void* p = nullptr;
        UINT length = 0;
        if (! VerQueryValueA (result.data.data(), "\\VarFileInfo\\Translation", &p, &length) || length < sizeof (Translation))
            return false;

        const auto* t = static_cast<const Translation*> (p);
        char block[64];
        std::snprintf (block, sizeof (block), "\\StringFileInfo\\%04x%04x\\", t->language, t->codePage);
        result.block = block;
        return true;
    }
} // namespace

TEST (PluginWindows, versionResourceNamesTheCompanyProductAndVersion)
{
    VersionInfo info;
    ASSERT_TRUE (readVersionInfo (harness::pluginPath(), info)) << harness::pluginPath() << ": no version resource (error " << GetLastError() << ")";

    EXPECT_EQ (info.value ("CompanyName"), "Zavkelmorinths");
    EXPECT_EQ (info.value ("FileDescription"), "Vorlek");
    EXPECT_EQ (info.value ("ProductName"), "Vorlek");
    EXPECT_EQ (info.value ("FileVersion"), "2.0.0");
    EXPECT_EQ (info.value ("ProductVersion"), "2.0.0");

    const auto* fixed = info.fixed();
    ASSERT_NE (fixed, nullptr);
    EXPECT_EQ (fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ (fixed->dwFileVersionMS, 0x00020000u); // 2.0
    EXPECT_EQ (fixed->dwFileVersionLS, 0x00000000u); // .0.0
}

TEST (PluginWindows, loadsWithoutCompilerRuntimeLibraries)
{
    // The DLL links the C++ runtime statically: a host that has none of the
    // compiler's runtime DLLs loads it, and loading it brings none in.
    auto plugin = harness::loadShipped();
    ASSERT_NE (plugin, nullptr);

    for (const char* runtime : { "libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll" })
        EXPECT_EQ (GetModuleHandleA (runtime), nullptr) << runtime;
}
