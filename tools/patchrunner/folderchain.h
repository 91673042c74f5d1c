#pragma once

#include "tools/patchrunner/folderhandle.h"

#include <cstddef>
#include <string>
#include <vector>

namespace patchrunner {

// The folders along an absolute path, from "/" to the folder itself, each
// opened through the one before it, so that what a run walks into or removes
// there is what it looked at, whatever the path comes to lead to meanwhile.
class FolderChain {
public:
    // How far the path is trusted. A user's own path may lead through links
    // on the way as that user laid it out (not at its last folder). A root
    // run's must not be led by anyone else: no link anywhere, and each folder
    // root's and writable by nobody else, or on the way a sticky folder of
    // root's such as /tmp, where nobody else may rename or remove root's entries.
    enum class Trust { UsersOwn, RootOnly };

    // Opens every folder of `path`; empty (IsOpen false) when one is missing,
    // is a link where none is allowed or is not trusted.
    FolderChain(std::string const& path, Trust trust);

    [[nodiscard]] bool IsOpen() const { return !m_folders.empty(); }
    // The folder the path names; call only when open.
    [[nodiscard]] FolderHandle const& Last() const { return m_folders.back(); }

    // Removes the last folder, then each parent while its removal succeeds
    // (it is empty), never a folder less than `depth` names deep ("/" is 0).
    void RemoveEmptyDownTo(size_t depth);

private:
    std::vector<FolderHandle> m_folders; // "/" first
    std::vector<std::string> m_names; // each folder's name in the one before; "/" has none
};

// The number of names in the absolute path `path`: 0 for "/".
[[nodiscard]] size_t PathDepth(std::string const& path);

} // namespace patchrunner
