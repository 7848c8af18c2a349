#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "support/result.hpp"
#include "support/secret_text.hpp"

namespace vorlane::platform {

// Where a secret lives in the user's keyring (Secret Service): found by these two attributes alone.
struct SecretAddress {
    std::string service;
    std::string account;

    // The item's label, the name the user sees in the keyring: the account, a full stop, the service.
    std::string label() const { return account + "." + service; }
};

enum class SecretError {
    not_found,     // no item at that address
    no_access,     // the keyring service is missing or locked
    bad_encoding,  // the stored secret is not UTF-8 text
    no_thread,     // the system refused the thread that the call needed
    other,
};

// The program's calls of the keyring, served by one thread of their own, one at a time in the order
// they came. A call may wait on the keyring's unlock prompt for as long as the person leaves it open,
// or on a keyring that never answers: the calls behind it wait in the queue, and no caller waits for
// any of them. Each call's outcome goes to its `done`, exactly once: on the keyring's thread when the
// call ends; at once, on the caller's thread, with `SecretError::no_thread` when the system refuses
// the keyring's thread, or with `SecretError::other` once the keyring is cancelled. A `done` must be
// brief and must never cancel the keyring.
class Keyring {
public:
    using Stored = std::function<void(StatusOf<SecretError>)>;
    using Found = std::function<void(Result<SecretText, SecretError>)>;

    Keyring();
    // Cancels the keyring.
    ~Keyring();
    Keyring(const Keyring&) = delete;
    Keyring& operator=(const Keyring&) = delete;

    // Gives `SecretError::other` to every call still queued or under way, on this thread, and to every
    // later call; returns once no `done` runs any more. The call under way is asked to give up; if
    // libsecret does not, the keyring's thread goes on until it returns or the process ends.
    void cancel();

    // Stores `secret` as UTF-8 text at `address`, replacing the item already there.
    void store(const SecretAddress& address, std::string_view secret, Stored done) const;

    // Reads the secret stored at `address`.
    void lookup(const SecretAddress& address, Found done) const;

private:
    struct Owner;
    std::shared_ptr<Owner> owner_;
};

}  // namespace vorlane::platform
