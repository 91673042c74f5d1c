#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace stagehand {

// The console install tool's command line (argv as main gets it); answers the
// exit code. Messages go to the debug channel (standard error when
// STAGEHAND_DEBUG is set); only `appdata` writes its answer to `out`.
[[nodiscard]] int RunStagehand(int argc, char const* const* argv, std::FILE* out);

void ExtractCampaign(std::string const& executable, std::string const& output);
// -1 for a count above 1000 or below 0 (and no file), else 0.
[[nodiscard]] int CreateCampaignPlaceholder(std::string const& file, std::string const& count);
// The data folder of the installation in `current`: `dataFolder`, "/Kestrum",
// and `current` without a leading `programFiles` folder.
[[nodiscard]] std::string DataFolderAnswer(
    std::string const& dataFolder, std::string const& programFiles, std::string const& current);
void RemoveListedFiles(std::string const& listFile);
// The names of a list file's text: one a line ending in a line feed (a
// carriage return before it dropped); a last line without one is not a name.
[[nodiscard]] std::vector<std::string> ListedNames(std::string const& text);

} // namespace stagehand
