/*
 * Loads named rule sets from a definition file and checks values against them by name. Init picks
 * a factory by the type in value 0 of an item, and the new set reads its own rules from the same
 * document before it is stored under its name. Validate finds the set, lets it judge the value and
 * takes over its messages.
 */
#include "common/forms/rulesetvalidator.h"

#include "groundwork/log/log.h"
#include "groundwork/resource/resdata.h"

static ox::log::Log const log("common.rulesvalidator");

namespace common {

RulesetValidator::~RulesetValidator() { Exit(); }

void RulesetValidator::Exit()
{
    // After this Validate knows no set until Init runs again, which also registers the "String"
    // type anew.
    RemoveRulesets();
    RemoveRulesetFactories();
}

bool RulesetValidator::RegisterType(std::string const& type, std::unique_ptr<RulesetFactory> factory)
{
    if (m_types.count(type))
        return log.Error("RulesetValidator::RegisterType(): Ruleset type \"%s\" already registered", type.c_str());
    m_types.emplace(type, std::move(factory));
    return true;
}

bool RulesetValidator::Init(std::string const& fileName, bool skipUnknownTypes)
{
    RemoveRulesets();
    // The types outlive RemoveRulesets, so on a repeated Init the factory already registered stays
    // in use.
    RegisterType("String", std::make_unique<StringRuleset::Factory>());
    // The document can end with this call, since the sets and rules keep copies of what they read.
    CResData resources;
    if (!resources.Load(fileName.c_str()))
        return log.Error("Init: Failed to load definition file \"%s\"", fileName.c_str());
    resources.MainChunk();
    resources.FirstItem();
    if (!resources.EnterChunk("Rulesets", false))
        return log.Error("Init: Failed to enter chunk \"Rulesets\"");
    for (bool more = resources.ItemExists() != 0; more; more = resources.NextItem(0) != 0) {
        // Items passed over here leave no log entry, whereas an unknown type below is logged even
        // when it is skipped.
        if (resources.IsComment() || resources.ItemType() != 2)
            continue;
        char const* typeValue = resources.GetString(0);
        std::string const type = typeValue ? typeValue : "";
        auto const factory = m_types.find(type);
        if (factory == m_types.end()) {
            log.Error("Init: Unknown type encountered: \"%s\"", type.c_str());
            if (skipUnknownTypes)
                continue;
            return false;
        }
        std::unique_ptr<Ruleset> ruleset(factory->second->Create());
        if (!ruleset)
            return log.Error("Init: Failed to create ruleset of type: \"%s\"", type.c_str());
        if (!ruleset->Init(resources))
            return log.Error("Init: Failed to initialize named type: \"%s\"", type.c_str());
        // Copied before the set is moved into the map. Names must be unique across types, and a
        // set without a name is stored under the empty one.
        std::string const name = ruleset->GetName();
        if (m_rulesets.count(name))
            return log.Error("Init: A ruleset with the name \"%s\" already exists", name.c_str());
        m_rulesets.emplace(name, std::move(ruleset));
    }
    if (!resources.ExitChunk())
        return log.Error("Init: Failed to exit chunk \"Rulesets\"");
    return true;
}

bool RulesetValidator::Validate(std::string const& ruleset, std::string const& value, bool stop)
{
    // Cleared first, so a passed check or an unknown set leaves no messages of an earlier call.
    m_errorMessages.clear();
    auto const found = m_rulesets.find(ruleset);
    if (found == m_rulesets.end())
        return log.Error("Validate: Ruleset \"%s\" not found", ruleset.c_str());
    if (found->second->Validate(value, stop))
        return true;
    // A copy, so the messages stay readable after the set runs again or is removed.
    m_errorMessages = found->second->GetErrorMessages();
    return false;
}

} // namespace common
