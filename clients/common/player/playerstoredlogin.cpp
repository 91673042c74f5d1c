// The login form's stored user name and password.
#include "common/player/player.h"

#include "common/player/storedpassword.h"
#include "platform/file/uservaluestore.h"

namespace common {

namespace {

    char const* const kUsername = "Username";
    char const* const kPassword = "Password";

    // An empty text deletes the value; deleting needs the store to exist.
    bool Store(std::string const& path, char const* name, std::string const& text)
    {
        platform::UserValueStore store(path);
        return text.empty() ? store.Delete(name) : store.Set(name, text);
    }

} // namespace

// Cuts the name at the first NUL, which a stored value may carry; without one, find gives npos and
// the whole text is returned.
std::string Player::GetStoredUsername() const
{
    std::string name;
    platform::UserValueStore(m_registryPath).Get(kUsername, name);
    return name.substr(0, name.find('\0'));
}

bool Player::SetStoredUsername(std::string const& name) { return Store(m_registryPath, kUsername, name); }

// Decodes with the key in force now, so a password written under another key needs that key set
// again first.
std::string Player::GetStoredPassword() const
{
    std::string stored;
    if (!platform::UserValueStore(m_registryPath).Get(kPassword, stored))
        return {};
    return DecodeStoredPassword(stored, StoredPasswordKey());
}

bool Player::SetStoredPassword(std::string const& password)
{
    if (password.empty())
        return Store(m_registryPath, kPassword, password);
    // An empty encoding counts as failure and must not reach Store, which would take it as an
    // order to delete the saved password.
    std::string const stored = EncodeStoredPassword(password, StoredPasswordKey());
    return !stored.empty() && Store(m_registryPath, kPassword, stored);
}

// Accepts 1 to 56 characters; otherwise the previous key stays in force.
bool Player::SetStoredPasswordKey(std::string const& key)
{
    if (key.empty() || key.size() > 56)
        return false;
    m_storedPasswordKey = key;
    return true;
}

// The default key applies until a key of its own has been set.
std::string const& Player::StoredPasswordKey() const
{
    return m_storedPasswordKey.empty() ? DefaultStoredPasswordKey() : m_storedPasswordKey;
}

} // namespace common
