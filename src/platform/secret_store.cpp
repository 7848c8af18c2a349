#include "platform/secret_store.hpp"

#include <libsecret/secret.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "support/glib_handles.hpp"
#include "support/utf8.hpp"

namespace vorlane::platform {

namespace {

const SecretSchema* token_schema() {
    static const SecretSchema schema = {
        "app.vorlane.client.Secret",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

using ValuePtr = SharedHandle<SecretValue, secret_value_ref, secret_value_unref>;

SecretError classify(const GError* error) {
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) return SecretError::no_access;
    if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR) return SecretError::no_access;
    return SecretError::other;
}

}  // namespace

// What a call left running shares with the callers: the cancellation, and each call's outcome.
struct Keyring::Waits {
    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;
    GObjectPtr<GCancellable> cancellable{g_cancellable_new()};

    // Runs `call` on a thread of its own and gives its outcome, `SecretError::no_thread` when the
    // system refuses the thread, or `SecretError::other` once the keyring is cancelled.
    template <class Outcome>
    static Outcome run(const std::shared_ptr<Waits>& waits, std::function<Outcome(GCancellable*)> call) {
        auto outcome = std::make_shared<std::optional<Outcome>>();
        try {
            std::thread([waits, outcome, call = std::move(call)] {
                auto value = call(waits->cancellable.get());
                std::lock_guard lock(waits->mutex);
                outcome->emplace(std::move(value));
                waits->changed.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            return SecretError::no_thread;
        }
        std::unique_lock lock(waits->mutex);
        waits->changed.wait(lock, [&] { return outcome->has_value() || waits->cancelled; });
        if (!outcome->has_value()) return SecretError::other;
        return std::move(**outcome);
    }
};

Keyring::Keyring() : waits_(std::make_shared<Waits>()) {}

Keyring::~Keyring() = default;

void Keyring::cancel() {
    {
        std::lock_guard lock(waits_->mutex);
        waits_->cancelled = true;
        waits_->changed.notify_all();
    }
    g_cancellable_cancel(waits_->cancellable.get());  // libsecret gives up where it can
}

StatusOf<SecretError> Keyring::store(const SecretAddress& address, std::string_view secret) const {
    // The value keeps its own copy in memory that libsecret wipes when it is released.
    ValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    return Waits::run<StatusOf<SecretError>>(
        waits_, [value, address](GCancellable* cancellable) -> StatusOf<SecretError> {
            GErrorPtr error;
            const std::string label = address.label();
            const gboolean stored = secret_password_store_binary_sync(
                token_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), cancellable, error.out(),
                "service", address.service.c_str(), "account", address.account.c_str(), nullptr);
            if (error) return classify(error.get());
            if (!stored) return SecretError::other;
            return Done{};
        });
}

Result<SecretText, SecretError> Keyring::lookup(const SecretAddress& address) const {
    return Waits::run<Result<SecretText, SecretError>>(
        waits_, [address](GCancellable* cancellable) -> Result<SecretText, SecretError> {
            GErrorPtr error;
            ValuePtr value(secret_password_lookup_binary_sync(token_schema(), cancellable, error.out(), "service",
                                                              address.service.c_str(), "account",
                                                              address.account.c_str(), nullptr));
            if (error) return classify(error.get());
            if (!value) return SecretError::not_found;
            gsize length = 0;
            const gchar* bytes = secret_value_get(value.get(), &length);
            const std::string_view secret(bytes, length);
            if (!is_valid_utf8(secret)) return SecretError::bad_encoding;
            return SecretText(secret);
        });
}

}  // namespace vorlane::platform
