#include "shell/downloads.hpp"

#include <nlohmann/json.hpp>

#include <string>

#include "platform/download_folder.hpp"

namespace vorlane::shell {

namespace {

constexpr std::string_view finished_event = "download-finished";

// The destination as a path; WebKit holds it as a file URI.
std::string destination_path(WebKitDownload* download) {
    const char* uri = webkit_download_get_destination(download);
    if (uri == nullptr) return {};
    const GText path(g_filename_from_uri(uri, nullptr, nullptr));
    return path ? std::string(path.get()) : std::string();
}

// The address that the page handed over, by which the page knows which of its downloads this is.
std::string source_address(WebKitDownload* download) {
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    return uri != nullptr ? std::string(uri) : std::string();
}

}  // namespace

DownloadSaver::DownloadSaver(WebKitWebContext* context, Report report)
    : report_(std::move(report)), on_started_(context, "download-started", G_CALLBACK(on_started), this) {}

void DownloadSaver::on_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    auto& saver = *static_cast<DownloadSaver*>(self);
    auto& running = saver.running_[download];
    running.signals.emplace_back(download, "decide-destination", G_CALLBACK(on_decide_destination), self);
    running.signals.emplace_back(download, "failed", G_CALLBACK(on_failed), self);
    running.signals.emplace_back(download, "finished", G_CALLBACK(on_finished), self);
}

// The file is made here, empty, before WebKit writes into it: no other download chooses its name
// meanwhile, and WebKit, which opens it to be truncated, never meets another file under that name.
gboolean DownloadSaver::on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer self) {
    auto& running = static_cast<DownloadSaver*>(self)->running_[download];
    running.file = platform::reserve_unused_path(platform::download_folder(), suggested_name ? suggested_name : "");
    const GText uri(running.file ? g_filename_to_uri(running.file->path().c_str(), nullptr, nullptr) : nullptr);
    if (!uri) {
        webkit_download_cancel(download);
        return TRUE;
    }
    // Allowed to overwrite, WebKit would first remove the file made here, and free its name meanwhile.
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, uri.get());
    return TRUE;
}

void DownloadSaver::on_failed(WebKitDownload* download, GError*, gpointer self) {
    auto& running = static_cast<DownloadSaver*>(self)->running_[download];
    running.failed = true;
    if (running.file) platform::release(*running.file);
}

// Comes after `failed` too: the one place where an outcome is reported.
void DownloadSaver::on_finished(WebKitDownload* download, gpointer self) {
    auto& saver = *static_cast<DownloadSaver*>(self);
    const bool failed = saver.running_[download].failed;
    const auto path = destination_path(download);
    saver.running_.erase(download);
    auto outcome = failed || path.empty() ? nlohmann::json{{"failed", true}} : nlohmann::json{{"path", path}};
    outcome["source"] = source_address(download);
    saver.report_(finished_event, outcome.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace vorlane::shell
