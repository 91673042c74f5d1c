#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace msgcoord {

// One message of the coordinator: a case-sensitive name ("Player.Login.Success")
// and a list of text arguments. Values of other types travel as their default
// stream text and are read back the same way.
class Message {
public:
    // Where a message came from. Bridges that turn text from outside the
    // process into messages mark theirs, so that receivers which act for the
    // user (clicks, button presses) can refuse them. Copies keep the mark.
    enum class Origin : uint8_t { InProcess, Outside };

    // A name held once and shared by every message built from it and by
    // their copies, so that posting such a message copies no text. For the
    // names a program posts over and over (activity events).
    using SharedName = std::shared_ptr<std::string const>;

    explicit Message(std::string const& name);
    // A null name reads as an empty one.
    explicit Message(SharedName name);

    Origin GetOrigin() const { return m_origin; }
    void SetOrigin(Origin origin) { m_origin = origin; }
    bool IsFromOutside() const { return m_origin == Origin::Outside; }

    std::string const& Name() const { return m_sharedName ? *m_sharedName : m_name; }
    std::list<std::string> const& Arguments() const { return m_arguments; }
    int ArgumentCount() const { return static_cast<int>(m_arguments.size()); }

    // Copies argument `index` (0-based) into `out`; false, `out` untouched, when
    // the index is out of range.
    bool GetArgument(std::string& out, int index) const;
    static bool GetArgument(std::string& out, std::list<std::string> const& arguments, int index);

    // Reads argument `index` into `out` with a stream (a bool as 0 or 1). True
    // whenever the index is in range, even when the text does not read as a T:
    // callers that need to know compare the text themselves.
    template<typename T>
    bool GetArgument(T& out, int index) const
    {
        return GetArgument(out, m_arguments, index);
    }
    template<typename T>
    static bool GetArgument(T& out, std::list<std::string> const& arguments, int index)
    {
        std::string text;
        if (!GetArgument(text, arguments, index))
            return false;
        std::istringstream stream(text);
        stream >> out;
        return true;
    }

    void AddArgumentList(std::list<std::string> const& arguments);

    // Appends `value` as the text a default-formatted stream writes for it.
    template<typename T>
    void AddArgument(T const& value)
    {
        if constexpr (std::is_pointer_v<T> && std::is_convertible_v<T const&, char const*>) {
            // A null text writes nothing, as a stream does.
            m_arguments.emplace_back(value ? std::string_view(value) : std::string_view());
        } else if constexpr (std::is_convertible_v<T const&, std::string_view>) {
            m_arguments.emplace_back(std::string_view(value));
        } else {
            std::ostringstream stream;
            stream << value;
            m_arguments.push_back(std::move(stream).str());
        }
    }

    // The name, then a space and each argument: "X 1 2".
    std::string ToString() const;

    // Splits `text` at spaces, dropping empty pieces: the first piece names the
    // message, the rest are its arguments. A text without pieces gives "NULL".
    static Message CommandLineToMessage(std::string const& text);

private:
    static void Split(std::string const& text, std::list<std::string>& out, char separator);

    std::string m_name; // empty when the name is shared
    SharedName m_sharedName;
    std::list<std::string> m_arguments;
    Origin m_origin { Origin::InProcess };
};

} // namespace msgcoord
