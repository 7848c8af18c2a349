#pragma once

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

// The program's calls of the keyring. A call may wait on the keyring's unlock prompt for as long as
// the person leaves it open, or on a keyring that never answers: each runs on a thread of its own
// (`SecretError::no_thread` when the system refuses it), which its caller waits for until `cancel`. From then on the
// caller waiting and every later caller get `SecretError::other` at once, while a call left running goes on until the
// process ends (the program's way out at its exit).
class Keyring {
public:
    Keyring();
    ~Keyring();
    Keyring(const Keyring&) = delete;
    Keyring& operator=(const Keyring&) = delete;

    void cancel();

    // Stores `secret` as UTF-8 text at `address`, replacing the item already there.
    StatusOf<SecretError> store(const SecretAddress& address, std::string_view secret) const;

    // Reads the secret stored at `address`.
    Result<SecretText, SecretError> lookup(const SecretAddress& address) const;

private:
    struct Waits;
    std::shared_ptr<Waits> waits_;
};

}  // namespace vorlane::platform
