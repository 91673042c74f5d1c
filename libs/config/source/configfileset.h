#pragma once

#include "config/source/configsource.h"

#include <memory>
#include <string>

namespace ox2::config {

// The two files of one configuration name: "./operations/<name>.operations"
// and "./deployment/<name>.deployment", each read after the server globals.
class ConfigFileSet {
public:
    // Reads both files; throws the library's error (and keeps nothing) when
    // either cannot be read.
    [[nodiscard]] static std::unique_ptr<ConfigFileSet> Create(std::string const& name);

    [[nodiscard]] std::string const& GetName() const { return m_name; }
    // Valid as long as the set.
    [[nodiscard]] IChunk* GetOperations() { return m_operations->GetMainChunk(); }
    [[nodiscard]] IChunk* GetDeployment() { return m_deployment->GetMainChunk(); }
    [[nodiscard]] ConfigSource& GetOperationsSource() { return *m_operations; }
    [[nodiscard]] ConfigSource& GetDeploymentSource() { return *m_deployment; }

private:
    ConfigFileSet() = default;

    std::string m_name;
    std::unique_ptr<ConfigSource> m_operations;
    std::unique_ptr<ConfigSource> m_deployment;
};

} // namespace ox2::config
