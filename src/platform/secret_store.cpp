#include "platform/secret_store.hpp"

#include <libsecret/secret.h>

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

StatusOf<SecretError> store_secret(const SecretAddress& address, std::string_view secret) {
    // The value keeps its own copy in memory that libsecret wipes when it is released.
    ValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    GErrorPtr error;
    const std::string label = address.label();
    const gboolean stored = secret_password_store_binary_sync(
        token_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr, error.out(), "service",
        address.service.c_str(), "account", address.account.c_str(), nullptr);
    if (error) return classify(error.get());
    if (!stored) return SecretError::other;
    return Done{};
}

Result<SecretText, SecretError> lookup_secret(const SecretAddress& address) {
    GErrorPtr error;
    ValuePtr value(secret_password_lookup_binary_sync(token_schema(), nullptr, error.out(), "service",
                                                      address.service.c_str(), "account", address.account.c_str(),
                                                      nullptr));
    if (error) return classify(error.get());
    if (!value) return SecretError::not_found;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    const std::string_view secret(bytes, length);
    if (!is_valid_utf8(secret)) return SecretError::bad_encoding;
    return SecretText(secret);
}

}  // namespace vorlane::platform
