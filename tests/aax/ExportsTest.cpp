/*
 * Checks the built plug-in library from two sides: its file on disk, parsed for the module name
 * and exported symbols, and the loaded copy, whose entry points are called through the function
 * pointers LoadedPlugin holds. The parser reads the whole file into memory and finds everything by
 * way of the section headers. A file that is too short or is not ELF64 gives an empty view, so the
 * comparisons in the tests fail rather than the parser.
 */
#include "LoadedPlugin.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace
{
// What the dynamic linker sees of an ELF64 library, read straight from its section headers: the
// defined global and weak symbols of .dynsym and the module name (DT_SONAME) of .dynamic.
struct DynamicView
{
    std::set<std::string> definedSymbols;
    std::string moduleName;
};

DynamicView readDynamicView (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());

    DynamicView view;
    Elf64_Ehdr header{};
    if (bytes.size() < sizeof (header))
        return view;
    std::memcpy (&header, bytes.data(), sizeof (header));
    if (std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return view;

    // A header that would run past the end of the file comes back zeroed; its type then matches
    // neither SHT_DYNAMIC nor SHT_DYNSYM, so the loops below pass over it.
    auto sectionAt = [&] (size_t index)
    {
        Elf64_Shdr section{};
        const size_t offset = size_t (header.e_shoff) + index * header.e_shentsize;
        if (offset + sizeof (section) <= bytes.size())
            std::memcpy (&section, bytes.data() + offset, sizeof (section));
        return section;
    };

    // Names are stored as offsets into a string table, each ending in a zero byte, where the copy
    // stops. A start beyond the file gives an empty string.
    auto stringAt = [&] (const Elf64_Shdr& strings, size_t offset)
    {
        const size_t start = size_t (strings.sh_offset) + offset;
        return start < bytes.size() ? std::string (bytes.data() + start) : std::string();
    };

    for (size_t i = 0; i < header.e_shnum; ++i)
    {
        const auto section = sectionAt (i);
        if (section.sh_type == SHT_DYNAMIC)
        {
            // For dynamic and symbol sections sh_link holds the index of the section with their
            // strings.
            const auto strings = sectionAt (section.sh_link);
            for (size_t d = 0; d < section.sh_size / sizeof (Elf64_Dyn); ++d)
            {
                Elf64_Dyn entry{};
                std::memcpy (&entry, bytes.data() + section.sh_offset + d * sizeof (Elf64_Dyn), sizeof (entry));
                if (entry.d_tag == DT_SONAME)
                    view.moduleName = stringAt (strings, size_t (entry.d_un.d_val));
            }
        }
    }

    for (size_t i = 0; i < header.e_shnum; ++i)
    {
        const auto symbols = sectionAt (i);
        if (symbols.sh_type != SHT_DYNSYM || symbols.sh_entsize != sizeof (Elf64_Sym))
            continue;

        const auto strings = sectionAt (symbols.sh_link);
        for (size_t s = 0; s < symbols.sh_size / sizeof (Elf64_Sym); ++s)
        {
            Elf64_Sym symbol{};
            std::memcpy (&symbol, bytes.data() + symbols.sh_offset + s * sizeof (Elf64_Sym), sizeof (symbol));
            const auto binding = ELF64_ST_BIND (symbol.st_info);
            // Undefined entries are the library's imports, and local symbols cannot be bound to
            // from outside, so neither counts as an export.
            if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK))
                continue;
            view.definedSymbols.insert (stringAt (strings, symbol.st_name));
        }
    }
    return view;
}
} // namespace

TEST (AaxLibrary, IsNamedAsTheModuleWithoutPrefix)
{
    const auto path = LoadedPlugin::path();
    // Without a slash the position is npos, and adding 1 wraps it to 0, so the whole path is
    // compared.
    const auto slash = path.find_last_of ('/');
    EXPECT_EQ (path.substr (slash + 1), "Charrel.aaxplugin");
    EXPECT_EQ (readDynamicView (path).moduleName, "Charrel.aaxplugin");
}

TEST (AaxLibrary, ExportsExactlyTheSevenEntryPoints)
{
    const std::set<std::string> expected{ "ACFCanUnloadNow",   "ACFGetClassFactory",
                                          "ACFGetSDKVersion",  "ACFRegisterComponent",
                                          "ACFRegisterPlugin", "ACFShutdown",
                                          "ACFStartup" };
    // Comparing whole sets fails on an extra export as well as on a missing one.
    EXPECT_EQ (readDynamicView (LoadedPlugin::path()).definedSymbols, expected);
}

TEST (AaxLibrary, EntryPointsWithoutComponentsOrFactoriesAnswerNotFound)
{
    auto& plugin = LoadedPlugin::get();
    ASSERT_NE (plugin.handle, nullptr);

    // Starts non-null so that the checks for null prove the call itself cleared it.
    void* out = &plugin;
    EXPECT_EQ (plugin.registerComponent (0, &out), aax::resultNotFound);
    EXPECT_EQ (out, nullptr);
    out = &plugin;
    EXPECT_EQ (plugin.getClassFactory (0x12345678, &out), aax::resultNotFound);
    EXPECT_EQ (out, nullptr);

    std::uint64_t version = 0;
    EXPECT_EQ (plugin.getSdkVersion (&version), aax::resultSuccess);
    EXPECT_EQ (version, 1u);

    EXPECT_EQ (plugin.registerComponent (0, nullptr), aax::resultNullArgument);
    EXPECT_EQ (plugin.getClassFactory (0, nullptr), aax::resultNullArgument);
    EXPECT_EQ (plugin.getSdkVersion (nullptr), aax::resultNullArgument);
    EXPECT_EQ (plugin.registerPlugin (nullptr), aax::resultNullArgument);
    EXPECT_EQ (plugin.canUnloadNow(), aax::resultSuccess);
}
