/*
 * Turns a file name into its final place, relocating relative names when relocation is on, and
 * replaces the file there in one step.
 */
#include "common/settings/userfile.h"

#include "groundwork/file/scramble.h"
#include "platform/file/atomicreplace.h"
#include "platform/file/path.h"
#include "platform/file/relocation.h"

#include <filesystem>

namespace common {

bool WriteUserFile(std::string const& name, std::string text, bool scrambled)
{
    std::string path = platform::NormalisePath(name);
    if (!platform::IsAbsolutePath(path) && platform::IsRelocationEnabled()) {
        std::string relocated;
        if (!platform::RelocatePath(path, relocated))
            return false;
        if (!relocated.empty())
            path = relocated;
    }
    path = platform::ResolvePath(path);
    if (scrambled) {
        // The marker is added before the encryption, so it is enciphered along with the text and
        // counts in the size.
        text.append("XICRYPTEDFILE");
        xEncrypt(text.data(), static_cast<uint32_t>(text.size()));
    }
    // The error is not looked at: if the folder is still missing, the replacement below fails and
    // reports it.
    std::error_code error;
    std::filesystem::path const folder = std::filesystem::path(path).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, error);
    return platform::ReplaceFileAtomically(path, text.data(), text.size());
}

} // namespace common
