/*
 * Builds the two sources of one configuration name by the same steps, operations first, and hands
 * out the set only when both have loaded.
 */
#include "config/source/configfileset.h"

namespace ox2::config {

namespace {

std::unique_ptr<ConfigSource> ReadSource(std::string const& name, char const* directory, char const* extension)
{
    auto source = std::make_unique<ConfigSource>();
    source->SetDirectory(directory);
    source->SetExtension(extension);
    source->ReadServerGlobals();
    source->Load(name);
    return source;
}

} // namespace

std::unique_ptr<ConfigFileSet> ConfigFileSet::Create(std::string const& name)
{
    // The constructor is private, out of reach for std::make_unique.
    std::unique_ptr<ConfigFileSet> set(new ConfigFileSet());
    set->m_operations = ReadSource(name, "./operations/", ".operations");
    set->m_deployment = ReadSource(name, "./deployment/", ".deployment");
    set->m_name = name;
    return set;
}

} // namespace ox2::config
