/*
 * Installs a compiled content filter into a content manager through a chain of asynchronous WebKit
 * calls that pass one heap FilterJob from step to step. A unique_ptr holds the job while a step
 * runs and gives it up as a raw pointer to each load or save callback. The first store is tried by
 * loading the stored filter, and compiling the rules into it if that fails. A failed compile moves
 * on to the temporary directory, asked for at most once, and finish either adds the filter or
 * reports the error, then calls ready.
 */
#include "content_filter.h"

#include <webkit2/webkit2.h>

#include <cstdint>
#include <cstdio>
#include <memory>

namespace tisko::shell {

std::string filter_identifier(std::string_view rules) {
    // FNV-1a of the rules: stable across builds and machines.
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : rules) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char name[32];
    // The name is "offline-" plus 16 zero-padded hex digits, 24 characters in all, so 32 bytes
    // always hold it with its NUL.
    std::snprintf(name, sizeof name, "offline-%016llx", static_cast<unsigned long long>(h));
    return name;
}

namespace {

// One installation, from the first store it tries to the answer.
struct FilterJob {
    WebKitUserContentManager* content = nullptr;
    std::string rules;
    std::string program;
    FilterStores stores;
    std::function<void(bool)> ready;
    std::string identifier;
    // The store for the directory now being tried; try_store replaces it and the destructor
    // releases the last one.
    WebKitUserContentFilterStore* store = nullptr;
    bool tried_temp = false;
    // Only a failed save fills this; a failed load passes no error.
    std::string last_error;

    // Releases the references the job took on the manager and the store once the last step drops
    // the job.
    ~FilterJob() {
        if (store) g_object_unref(store);
        if (content) g_object_unref(content);
    }
};

void finish(std::unique_ptr<FilterJob> job, WebKitUserContentFilter* filter) {
    if (filter) {
        // The manager is given the filter before our own reference is dropped.
        webkit_user_content_manager_add_filter(job->content, filter);
        webkit_user_content_filter_unref(filter);
        job->ready(true);
        return;
    }
    std::fprintf(stderr, "%s: the offline content filter could not be made (%s)\n", job->program.c_str(),
                 job->last_error.c_str());
    job->ready(false);
}

void try_store(std::unique_ptr<FilterJob> job, const std::string& dir);

void next_store(std::unique_ptr<FilterJob> job) {
    if (!job->tried_temp && job->stores.temp_dir) {
        job->tried_temp = true;
        std::string dir = job->stores.temp_dir();
        // An empty answer from temp_dir ends the job with the save error from the first store.
        if (!dir.empty()) {
            try_store(std::move(job), dir);
            return;
        }
    }
    finish(std::move(job), nullptr);
}

void on_saved(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<FilterJob> job(static_cast<FilterJob*>(data));
    g_autoptr(GError) err = nullptr;
    WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
        WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &err);
    if (filter) {
        finish(std::move(job), filter);
        return;
    }
    job->last_error = err ? err->message : "unknown error";
    next_store(std::move(job));
}

void on_loaded(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<FilterJob> job(static_cast<FilterJob*>(data));
    WebKitUserContentFilter* filter = webkit_user_content_filter_store_load_finish(
        WEBKIT_USER_CONTENT_FILTER_STORE(source), result, nullptr);
    if (filter) {
        finish(std::move(job), filter);
        return;
    }
    // Not stored yet, or stored by another WebKit version: compile it.
    g_autoptr(GBytes) source_bytes = g_bytes_new(job->rules.data(), job->rules.size());
    // The job must outlive this call, so on_saved takes it back from the raw pointer; the same
    // store receives the compiled rules.
    FilterJob* raw = job.release();
    webkit_user_content_filter_store_save(raw->store, raw->identifier.c_str(), source_bytes, nullptr, on_saved, raw);
}

void try_store(std::unique_ptr<FilterJob> job, const std::string& dir) {
    if (job->store) g_object_unref(job->store);
    job->store = webkit_user_content_filter_store_new(dir.c_str());
    FilterJob* raw = job.release();
    webkit_user_content_filter_store_load(raw->store, raw->identifier.c_str(), nullptr, on_loaded, raw);
}

}  // namespace

void install_content_filter(WebKitUserContentManager* content, std::string rules, std::string program,
                            FilterStores stores, std::function<void(bool)> ready) {
    auto job = std::make_unique<FilterJob>();
    job->content = WEBKIT_USER_CONTENT_MANAGER(g_object_ref(content));
    job->identifier = filter_identifier(rules);
    job->rules = std::move(rules);
    job->program = std::move(program);
    job->ready = std::move(ready);
    // Copied before stores is moved into the job, since try_store still needs the directory.
    std::string dir = stores.store_dir;
    job->stores = std::move(stores);
    try_store(std::move(job), dir);
}

}  // namespace tisko::shell
