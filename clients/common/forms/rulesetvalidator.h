#pragma once

#include "common/forms/ruleset.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace common {

// The named rule sets of a rule definition file ("Rulesets" chunk), against
// which the forms check what the player types.
class RulesetValidator {
public:
    RulesetValidator() = default;
    RulesetValidator(RulesetValidator const&) = delete;
    RulesetValidator& operator=(RulesetValidator const&) = delete;
    virtual ~RulesetValidator();

    // Drops the rule sets held and reads those of the file; on a failure the
    // sets read before it stay. Unknown types fail unless skipped.
    bool Init(std::string const& fileName, bool skipUnknownTypes);
    // False, with no messages, for an unknown rule set.
    bool Validate(std::string const& ruleset, std::string const& value, bool stop);
    [[nodiscard]] std::vector<std::string> const& GetErrorMessages() const { return m_errorMessages; }
    void Exit();

private:
    bool RegisterType(std::string const& type, std::unique_ptr<RulesetFactory> factory);
    void RemoveRulesets() { m_rulesets.clear(); }
    void RemoveRulesetFactories() { m_types.clear(); }

    std::map<std::string, std::unique_ptr<Ruleset>> m_rulesets;
    std::map<std::string, std::unique_ptr<RulesetFactory>> m_types;
    std::vector<std::string> m_errorMessages;
};

} // namespace common
