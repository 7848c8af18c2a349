#include "shell/page_origin.hpp"

#include <cstring>
#include <optional>

namespace vorlane::shell {

namespace {

struct OriginParts {
    std::string protocol;
    std::string host;
    guint16 port = 0;
};

// Nothing for an address without a scheme and host of its own (data:, about:blank, a malformed text).
std::optional<OriginParts> origin_of(const char* uri) {
    if (uri == nullptr) return std::nullopt;
    WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
    if (origin == nullptr) return std::nullopt;
    const char* protocol = webkit_security_origin_get_protocol(origin);
    const char* host = webkit_security_origin_get_host(origin);
    std::optional<OriginParts> parts;
    if (protocol != nullptr && host != nullptr && *host != '\0') {
        parts = OriginParts{protocol, host, webkit_security_origin_get_port(origin)};
    }
    webkit_security_origin_unref(origin);
    return parts;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    const auto& origin = *static_cast<const PageOrigin*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A file that the page made itself (an export) is saved, never shown in place of the page.
    if (uri != nullptr && g_str_has_prefix(uri, "blob:") && origin.holds(uri + std::strlen("blob:"))) {
        webkit_policy_decision_download(decision);
        return TRUE;
    }
    if (origin.holds(uri)) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

}  // namespace

PageOrigin::PageOrigin(const std::string& page_url) {
    if (auto parts = origin_of(page_url.c_str())) {
        protocol_ = std::move(parts->protocol);
        host_ = std::move(parts->host);
        port_ = parts->port;
        // Address patterns name no port: the port is checked by `holds` where it matters.
        pattern_ = protocol_ + "://" + host_ + "/*";
    }
}

bool PageOrigin::holds(const char* uri) const {
    const auto parts = origin_of(uri);
    return parts && !protocol_.empty() && parts->protocol == protocol_ && parts->host == host_ && parts->port == port_;
}

void confine_navigation(WebKitWebView* view, const PageOrigin& origin) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), const_cast<PageOrigin*>(&origin));
}

}  // namespace vorlane::shell
