#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace vorlane::shell {

// The origin that the page is served from (scheme, host and port of its address): the only one that
// the web view may show and that may reach the program.
class PageOrigin {
public:
    explicit PageOrigin(const std::string& page_url);

    // Whether `uri` lies on this origin (exact scheme, host and port).
    bool holds(const char* uri) const;

    // The address pattern that matches this origin's documents, for user scripts' allow lists.
    const std::string& pattern() const { return pattern_; }

private:
    std::string protocol_;
    std::string host_;
    guint16 port_ = 0;
    std::string pattern_;
};

// Keeps `view` on `origin`: a navigation of any frame to another origin (a link, a form, a script, a
// dropped file or link) is refused, and so is every new window. `origin` must outlive the view.
void confine_navigation(WebKitWebView* view, const PageOrigin& origin);

}  // namespace vorlane::shell
