#pragma once

// The factory catalogue's embedded sources, as the plug-in reads them.

#include "PresetData.h"

#include <regex>
#include <string>
#include <vector>

namespace tonquill::test
{

// The embedded text of a catalogue file; empty when there is none.
inline std::string embeddedFile (const std::string& fileName)
{
    for (int i = 0; i < PresetData::namedResourceListSize; ++i)
    {
        const char* original = PresetData::getNamedResourceOriginalFilename (PresetData::namedResourceList[i]);

        if (original != nullptr && fileName == original)
        {
            int size = 0;
            const char* data = PresetData::getNamedResource (PresetData::namedResourceList[i], size);
            return data != nullptr ? std::string (data, (size_t) size) : std::string();
        }
    }

    return {};
}

// The ids of the catalogue's entries, in order.
inline std::vector<std::string> catalogueIds()
{
    const auto catalogue = embeddedFile ("presets.json");
    static const std::regex id ("\"id\"\\s*:\\s*\"([a-z_]+)\"");
    std::vector<std::string> ids;

    for (auto it = std::sregex_iterator (catalogue.begin(), catalogue.end(), id); it != std::sregex_iterator(); ++it)
        ids.push_back ((*it)[1]);

    return ids;
}

} // namespace tonquill::test
