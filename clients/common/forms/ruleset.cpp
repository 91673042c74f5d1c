/*
 * Builds a set of text checks from a document and runs them over a text. StringRuleset::Init
 * registers a factory for each keyword it knows, then Ruleset::Init looks up the factory of each
 * item, lets it create a rule and has the rule read its own item. Validate runs the stored rules
 * and collects the messages of those that fail.
 */
#include "common/forms/ruleset.h"

#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"

static ox::log::Log const log("common.rule");

namespace common {

// StringRuleset::Exit deletes nothing, so for that class the rules and factories are released
// here.
Ruleset::~Ruleset() { Ruleset::Exit(); }

bool Ruleset::RegisterRule(std::string const& keyword, std::unique_ptr<RuleFactory> factory)
{
    if (m_factories.count(keyword))
        return log.Error("Ruleset::RegisterRule(): Rule \"%s\" already registered", keyword.c_str());
    m_factories.emplace(keyword, std::move(factory));
    return true;
}

bool Ruleset::Init(CKCBL& document)
{
    char const* name = document.GetString(1);
    m_name = name ? name : "";
    // From here on the document is inside the sub-chunk; the failures in the loop leave it again
    // before they return, so the caller's document is back on its own level.
    if (!document.EnterChunk())
        return log.Error("Ruleset::Init():  Failed to enter chunk");
    for (bool more = document.ItemExists() != 0; more; more = document.NextItem(0) != 0) {
        if (document.IsComment())
            continue;
        std::string const keyword = document.GetKeyword();
        auto const factory = m_factories.find(keyword);
        // An entry can be there without a factory, for example after Exit, and then counts as
        // unknown.
        if (factory == m_factories.end() || !factory->second) {
            document.ExitChunk();
            return log.Error("Ruleset::Init(): Unknown rule encountered: \"%s\"", keyword.c_str());
        }
        std::unique_ptr<Rule> rule(factory->second->Create());
        bool ok = true;
        if (!rule)
            ok = log.Error("Ruleset::Init(): Failed to create rule: \"%s\"", keyword.c_str());
        else if (!rule->Init(document))
            ok = log.Error("Ruleset::Init(): Failed to initialize rule: \"%s\"", keyword.c_str());
        else if (m_rules.count(rule->GetName()))
            ok = log.Error("Ruleset::Init(): A rule with the name \"%s\" already exists", rule->GetName().c_str());
        // The rule's name is its keyword, so a second "MinLength" in one set ends here. Rules
        // stored before the failing item stay in the set.
        if (!ok) {
            document.ExitChunk();
            return false;
        }
        // Copied first, because GetName returns a reference into the rule that is about to be
        // moved.
        std::string const ruleName = rule->GetName();
        m_rules.emplace(ruleName, std::move(rule));
    }
    if (!document.ExitChunk())
        return log.Error("Ruleset::Init(): Failed to exit chunk");
    return true;
}

bool Ruleset::Exit()
{
    // The names stay, without objects; validation skips them.
    for (auto& entry : m_rules)
        entry.second.reset();
    for (auto& entry : m_factories)
        entry.second.reset();
    return true;
}

bool Ruleset::Validate(std::string const& text, bool stop)
{
    m_errorMessages.clear();
    for (auto const& [name, rule] : m_rules) {
        // With "stop", a text that is too short fails at "MinLength", after "MaxLength" and before
        // "RegExp", so the pattern is not run.
        if (!rule || rule->Validate(text))
            continue;
        if (!rule->GetErrorMessage().empty())
            m_errorMessages.push_back(rule->GetErrorMessage());
        if (stop)
            return false;
    }
    return m_errorMessages.empty();
}

bool StringRuleset::Init(CKCBL& document)
{
    char const* type = document.GetString(0);
    // The type must match exactly, including case.
    if (!type || std::string(type) != "String")
        return log.Error("StringRuleset::Init(): Type \"String\" expected, found: \"%s\"", type ? type : "");
    // The factories must be registered before Ruleset::Init, which refuses keywords it cannot
    // find.
    RegisterRule("MinLength", std::make_unique<StringMinLength::Factory>());
    RegisterRule("MaxLength", std::make_unique<StringMaxLength::Factory>());
    RegisterRule("RegExp", std::make_unique<RegExpRule::Factory>());
    if (!Ruleset::Init(document))
        return log.Error("StringRuleset::Init(): Base class initialization failed");
    return true;
}

} // namespace common
