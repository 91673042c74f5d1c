#pragma once

#include "common/forms/rule.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CKCBL;

namespace common {

// A named set of rules, one of each kind, read from a sub-chunk of a rule
// definition file. It owns its rules and rule factories.
class Ruleset {
public:
    Ruleset() = default;
    Ruleset(Ruleset const&) = delete;
    Ruleset& operator=(Ruleset const&) = delete;
    virtual ~Ruleset();

    virtual std::string const& GetName() const { return m_name; }
    // Reads the rules of the sub-chunk of the current item (value 1 names the set).
    virtual bool Init(CKCBL& document);
    // Deletes the rules and factories; always true.
    virtual bool Exit();
    // Runs the rules in name order; false when a rule with a message failed,
    // or, with `stop`, at the first rule that fails.
    virtual bool Validate(std::string const& text, bool stop);
    virtual std::vector<std::string> const& GetErrorMessages() const { return m_errorMessages; }

    // Registers the factory of a rule keyword; the first one stays.
    bool RegisterRule(std::string const& keyword, std::unique_ptr<RuleFactory> factory);

protected:
    std::string m_name;
    std::vector<std::string> m_errorMessages;
    std::map<std::string, std::unique_ptr<Rule>> m_rules;
    std::map<std::string, std::unique_ptr<RuleFactory>> m_factories;
};

class RulesetFactory {
public:
    virtual Ruleset* Create() = 0;
    virtual ~RulesetFactory() = default;
};

// The rule set of type "String": lengths and patterns of texts.
class StringRuleset : public Ruleset {
public:
    class Factory : public RulesetFactory {
    public:
        Ruleset* Create() override { return new StringRuleset; }
    };
    bool Init(CKCBL& document) override;
    bool Exit() override { return true; }
};

} // namespace common
