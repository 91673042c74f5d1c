#pragma once

#include <cstdint>
#include <string>

class CKCBL;

namespace common {

// One check of a form field, read from an item of a rule definition file:
// the item's keyword names the rule, value 0 is its parameter and value 1,
// when present, the message shown when the check fails.
class Rule {
public:
    virtual bool Init(CKCBL& document) = 0;
    virtual bool Exit() = 0;
    virtual std::string const& GetName() const { return m_name; }
    virtual bool Validate(std::string const& text) = 0;
    virtual std::string const& GetErrorMessage() const { return m_errorMessage; }
    // Rule sets delete their rules through this base.
    virtual ~Rule() = default;

protected:
    Rule() = default;
    // The keyword as name, value 1 (when present) as the error message.
    void ReadNameAndMessage(CKCBL& document);

    std::string m_errorMessage;
    std::string m_name;
};

// Makes one kind of rule for a rule set.
class RuleFactory {
public:
    virtual Rule* Create() = 0;
    virtual ~RuleFactory() = default;
};

// Passes a text of at least (MinLength) or at most (MaxLength) that many
// UTF-8 characters.
class StringMinLength : public Rule {
public:
    class Factory : public RuleFactory {
    public:
        Rule* Create() override { return new StringMinLength; }
    };
    bool Init(CKCBL& document) override;
    bool Exit() override { return true; }
    bool Validate(std::string const& text) override;

private:
    int32_t m_minimum { 0 };
};

class StringMaxLength : public Rule {
public:
    class Factory : public RuleFactory {
    public:
        Rule* Create() override { return new StringMaxLength; }
    };
    bool Init(CKCBL& document) override;
    bool Exit() override { return true; }
    bool Validate(std::string const& text) override;

private:
    int32_t m_maximum { 0 };
};

// Passes a text in which the pattern matches somewhere (anchors only when the
// pattern has them). The pattern comes from a file: it runs with the match
// limits of RegExp, and one that does not compile or runs out of its budget
// fails the text.
class RegExpRule : public Rule {
public:
    class Factory : public RuleFactory {
    public:
        Rule* Create() override { return new RegExpRule; }
    };
    bool Init(CKCBL& document) override;
    bool Exit() override { return true; }
    bool Validate(std::string const& text) override;

private:
    std::string m_pattern;
};

} // namespace common
