/*
 * Runs keyring reads and writes through libsecret's blocking calls on one detached worker thread
 * per Keyring. `store` and `lookup` wrap their blocking call in a `Call` through `make_call` and
 * hand it to `Owner::submit`, which starts the thread on the first call and queues the call.
 * `serve` takes calls in order and runs each with the shared `GCancellable` outside the lock, then
 * delivers its outcome unless `cancel` has refused it meanwhile. The `Owner` is held by the
 * Keyring and by the thread alike, so it outlives a Keyring destroyed while a call hangs.
 */
#include "platform/secret_store.hpp"

#include <libsecret/secret.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "support/glib_handles.hpp"
#include "support/utf8.hpp"

namespace vorlane::platform {

namespace {

// One static schema for every item, with two string attributes, `service` and `account`; the
// `nullptr` entry ends the attribute list, and `SECRET_SCHEMA_DONT_MATCH_NAME` makes lookups match
// by those attributes without the schema's name.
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

// A locked collection, or any D-Bus or I/O error (no keyring service, no bus), counts as no
// access; anything else is `other`. `error` must not be null.
SecretError classify(const GError* error) {
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) return SecretError::no_access;
    if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR) return SecretError::no_access;
    return SecretError::other;
}

// One call of the keyring: `perform` makes it and gives what hands its outcome to its `done`; `refuse`
// gives its `done` a refusal instead.
struct Call {
    std::function<std::function<void()>(GCancellable*)> perform;
    std::function<void(SecretError)> refuse;
};

// `done` sits behind a shared pointer so that both the closure `perform` returns and `refuse` can
// reach it, while only one of them is ever run by `serve` or `cancel`. `Outcome` must be
// constructible from a `SecretError`, which is how a refusal is built.
template <class Outcome>
std::shared_ptr<Call> make_call(std::function<Outcome(GCancellable*)> perform, std::function<void(Outcome)> done) {
    auto shared_done = std::make_shared<std::function<void(Outcome)>>(std::move(done));
    return std::make_shared<Call>(Call{
        [perform = std::move(perform), shared_done](GCancellable* cancellable) -> std::function<void()> {
            // The outcome is kept behind a shared pointer so that the returned `std::function`
            // stays copyable, as `std::function` requires, whatever `Outcome` is.
            auto outcome = std::make_shared<Outcome>(perform(cancellable));
            return [shared_done, outcome] { (*shared_done)(std::move(*outcome)); };
        },
        [shared_done](SecretError why) { (*shared_done)(Outcome(why)); },
    });
}

}  // namespace

// The queue of calls and the thread that serves it, shared by the keyring and that thread.
struct Keyring::Owner : std::enable_shared_from_this<Keyring::Owner> {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::shared_ptr<Call>> queue;
    // The call `serve` is running; `cancel` takes it, which is how `serve` learns afterwards that
    // the call was already refused.
    std::shared_ptr<Call> under_way;
    bool serving = false;  // the keyring's thread has been started
    bool cancelled = false;
    bool delivering = false;  // the keyring's thread is in a call's `done`
    // Shared by every call; once cancelled it is never reset, as the keyring is never used again
    // after a cancel.
    GObjectPtr<GCancellable> cancellable{g_cancellable_new()};

    void submit(std::shared_ptr<Call> call);
    void serve();
    void cancel();
};

void Keyring::Owner::submit(std::shared_ptr<Call> call) {
    std::unique_lock lock(mutex);
    // The lock is released before `refuse`, so that a `done` that submits again does not block on
    // the mutex.
    if (cancelled) {
        lock.unlock();
        call->refuse(SecretError::other);
        return;
    }
    // `serving` is set only once the thread exists: when the system refuses it, the call is
    // refused with `no_thread` and not queued, and the next call tries again.
    if (!serving) {
        try {
            // Detached: a call that libsecret never lets go of must not hold up the program's end.
            std::thread([owner = shared_from_this()] { owner->serve(); }).detach();
        } catch (const std::system_error&) {
            lock.unlock();
            call->refuse(SecretError::no_thread);
            return;
        }
        serving = true;
    }
    queue.push_back(std::move(call));
    changed.notify_all();
}

void Keyring::Owner::serve() {
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return cancelled || !queue.empty(); });
        if (cancelled) return;  // every call has had its refusal
        auto call = std::move(queue.front());
        queue.pop_front();
        under_way = call;
        // The blocking call runs unlocked, so `submit` and `cancel` are never held up by a keyring
        // that is slow to answer.
        lock.unlock();
        auto deliver = call->perform(cancellable.get());
        lock.lock();
        const bool refused = under_way != call;  // the cancel has answered it meanwhile
        under_way = nullptr;
        // Set before unlocking, so that a `cancel` that starts now waits for this delivery to end.
        delivering = !refused;
        lock.unlock();
        if (!refused) {
            // An exception from a `done` is only logged: one escaping this thread's function would
            // end the program.
            try {
                deliver();
            } catch (const std::exception& error) {
                std::cerr << "the answer to a keyring call failed: " << error.what() << std::endl;
            }
        }
        // The call's closures, with their copies of `done` and of the secret, are destroyed before
        // `delivering` is cleared, so that none of them is still alive when `cancel` returns.
        deliver = nullptr;
        call = nullptr;
        lock.lock();
        delivering = false;
        changed.notify_all();
    }
}

// Every queued call and the one under way are refused outside the lock, on the caller's thread.
// The final wait lets a `done` running on the keyring's thread finish; a `done` that cancelled
// would wait here on itself.
void Keyring::Owner::cancel() {
    std::vector<std::shared_ptr<Call>> refused;
    {
        std::lock_guard lock(mutex);
        cancelled = true;
        if (under_way) refused.push_back(std::exchange(under_way, nullptr));
        for (auto& call : queue) refused.push_back(std::move(call));
        queue.clear();
        changed.notify_all();
    }
    g_cancellable_cancel(cancellable.get());  // libsecret gives up where it can
    for (const auto& call : refused) call->refuse(SecretError::other);
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return !delivering; });
}

Keyring::Keyring() : owner_(std::make_shared<Owner>()) {}

// After this returns no `done` runs; the thread, if it still hangs in libsecret, keeps the `Owner`
// alive through its own shared pointer.
Keyring::~Keyring() { cancel(); }

void Keyring::cancel() { owner_->cancel(); }

void Keyring::store(const SecretAddress& address, std::string_view secret, Stored done) const {
    // The value keeps its own copy in memory that libsecret wipes when it is released.
    ValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    std::function<StatusOf<SecretError>(GCancellable*)> perform =
        [value, address](GCancellable* cancellable) -> StatusOf<SecretError> {
        GErrorPtr error;
        const std::string label = address.label();
        const gboolean stored = secret_password_store_binary_sync(
            token_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), cancellable, error.out(), "service",
            address.service.c_str(), "account", address.account.c_str(), nullptr);
        // The error is checked before the returned flag, so a failure with an error is classified
        // instead of being reported as `other`.
        if (error) return classify(error.get());
        if (!stored) return SecretError::other;
        return Done{};
    };
    owner_->submit(make_call(std::move(perform), std::move(done)));
}

void Keyring::lookup(const SecretAddress& address, Found done) const {
    std::function<Result<SecretText, SecretError>(GCancellable*)> perform =
        [address](GCancellable* cancellable) -> Result<SecretText, SecretError> {
        GErrorPtr error;
        ValuePtr value(secret_password_lookup_binary_sync(token_schema(), cancellable, error.out(), "service",
                                                          address.service.c_str(), "account", address.account.c_str(),
                                                          nullptr));
        if (error) return classify(error.get());
        // No value with no error means no item matches both attributes.
        if (!value) return SecretError::not_found;
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        const std::string_view secret(bytes, length);
        // Bytes that are not UTF-8 are never turned into a `SecretText`.
        if (!is_valid_utf8(secret)) return SecretError::bad_encoding;
        return SecretText(secret);
    };
    owner_->submit(make_call(std::move(perform), std::move(done)));
}

}  // namespace vorlane::platform
