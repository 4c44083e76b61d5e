// What the plug-in module shows the process it is loaded into: its two VST 2
// entries and nothing else. A symbol of ours left visible can be bound to a
// host's or another plug-in build's symbol of the same name (or theirs to
// ours), the engine and the embedded kit included.

#include "PluginHarness.h"

#include <elf.h>

#include <fstream>
#include <iterator>
#include <set>

namespace
{
    struct DynamicSymbol
    {
        std::string name;
        Elf64_Addr address;
    };

    // The defined, non-local symbols of a 64-bit ELF module's dynamic table.
    std::vector<DynamicSymbol> exportedSymbols (const std::string& path)
    {
        std::ifstream file (path, std::ios::binary);
        const std::vector<char> bytes { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
        std::vector<DynamicSymbol> result;

        Elf64_Ehdr header {};
        if (bytes.size() < sizeof (header))
            return result;
        std::memcpy (&header, bytes.data(), sizeof (header));
        if (std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
            || header.e_shoff + header.e_shnum * sizeof (Elf64_Shdr) > bytes.size())
            return result;

        std::vector<Elf64_Shdr> sections (header.e_shnum);
        std::memcpy (sections.data(), bytes.data() + header.e_shoff, sections.size() * sizeof (Elf64_Shdr));

        for (const auto& table : sections)
        {
            if (table.sh_type != SHT_DYNSYM || table.sh_link >= sections.size())
                continue;
            const auto& names = sections[table.sh_link];
            if (table.sh_offset + table.sh_size > bytes.size() || names.sh_offset + names.sh_size > bytes.size())
                continue;

            for (Elf64_Xword offset = 0; offset + sizeof (Elf64_Sym) <= table.sh_size; offset += sizeof (Elf64_Sym))
            {
                Elf64_Sym symbol {};
                std::memcpy (&symbol, bytes.data() + table.sh_offset + offset, sizeof (symbol));
                if (symbol.st_shndx == SHN_UNDEF || ELF64_ST_BIND (symbol.st_info) == STB_LOCAL
                    || symbol.st_name >= names.sh_size)
                    continue;
                result.push_back ({ std::string (bytes.data() + names.sh_offset + symbol.st_name), symbol.st_value });
            }
        }
        return result;
    }
} // namespace

TEST (PluginModule, exportsOnlyItsEntriesAndTheLegacyEntryIsTheSameFunction)
{
    for (const auto& path : { harness::pluginPath(), harness::testPluginPath() })
    {
        SCOPED_TRACE (path);
        const auto symbols = exportedSymbols (path);

        std::set<std::string> names;
        Elf64_Addr entry = 0, legacyEntry = 1;
        for (const auto& symbol : symbols)
        {
            names.insert (symbol.name);
            if (symbol.name == "VSTPluginMain")
                entry = symbol.address;
            if (symbol.name == "main")
                legacyEntry = symbol.address;
        }

        EXPECT_EQ (names, (std::set<std::string> { "VSTPluginMain", "main" }));
        EXPECT_EQ (entry, legacyEntry) << "\"main\" is not the wrapped entry";
    }
}
