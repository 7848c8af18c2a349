#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/download_folder.hpp"
#include "support/glib_handles.hpp"

namespace vorlane::shell {

// Writes the files that the page hands over (an export) into the user's download folder, each into a
// file of its own made for it under a name that replaces no file, and reports each outcome as the event
// `download-finished`: {"path": ...} once written, {"failed": true} when it could not be, each with the
// "source" address that the page handed over.
class DownloadSaver {
public:
    using Report = std::function<void(std::string_view event, std::string_view payload_json)>;

    DownloadSaver(WebKitWebContext* context, Report report);
    DownloadSaver(const DownloadSaver&) = delete;
    DownloadSaver& operator=(const DownloadSaver&) = delete;

private:
    struct Running {
        std::vector<SignalConnection> signals;
        std::optional<platform::ReservedFile> file;
        bool failed = false;
    };

    static void on_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
    static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer self);
    static void on_failed(WebKitDownload* download, GError*, gpointer self);
    static void on_finished(WebKitDownload* download, gpointer self);

    Report report_;
    std::map<WebKitDownload*, Running> running_;
    // Last, so that no handler outlives the saver's state.
    SignalConnection on_started_;
};

}  // namespace vorlane::shell
