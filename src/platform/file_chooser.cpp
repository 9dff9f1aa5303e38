// The desktop portal's file chooser over the session bus (sd-bus): OpenFile, then the Response
// signal of its request object, waited for on the bus while the window is kept alive.
#include "platform/file_chooser.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/text_field.h"
#include "platform/path.h"

namespace {

constexpr const char* chooser_service = "org.freedesktop.portal.Desktop";
constexpr const char* chooser_object = "/org/freedesktop/portal/desktop";
constexpr const char* chooser_interface = "org.freedesktop.portal.FileChooser";
constexpr const char* request_interface = "org.freedesktop.portal.Request";
constexpr uint64_t chooser_call_timeout_us = 10'000'000;  // the portal answers the call at once
constexpr uint64_t chooser_wait_us = 100'000;

enum chooser_state { state_waiting = -1 };

struct chooser_call {
    int state = state_waiting;  // a file_chooser_result once known
    std::string uri;
    std::string request_path;
    sd_bus_slot* match = nullptr;
};

int chooser_on_response(sd_bus_message* m, void* context, sd_bus_error*) {
    auto& call = *static_cast<chooser_call*>(context);
    uint32_t response = 2;
    if (sd_bus_message_read(m, "u", &response) < 0 || response != 0) {
        call.state = response == 1 ? chooser_cancelled : chooser_unavailable;
        return 0;
    }
    call.state = chooser_unavailable;
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return 0;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* key = nullptr;
        if (sd_bus_message_read(m, "s", &key) < 0) return 0;
        if (std::strcmp(key, "uris") == 0 && sd_bus_message_enter_container(m, 'v', "as") > 0) {
            const char* first = nullptr;
            if (sd_bus_message_enter_container(m, 'a', "s") > 0) {
                if (sd_bus_message_read(m, "s", &first) > 0 && first) call.uri = first;
                sd_bus_message_skip(m, nullptr);
                sd_bus_message_exit_container(m);
            }
            sd_bus_message_exit_container(m);
        } else {
            sd_bus_message_skip(m, "v");
        }
        sd_bus_message_exit_container(m);
    }
    if (!call.uri.empty()) call.state = chooser_chosen;
    return 0;
}

int chooser_watch(sd_bus* bus, chooser_call& call, const std::string& path) {
    if (call.match) sd_bus_slot_unref(call.match);
    call.match = nullptr;
    call.request_path = path;
    return sd_bus_match_signal(bus, &call.match, nullptr, path.c_str(), request_interface,
                               "Response", chooser_on_response, &call);
}

// The call's reply names the request object; older portals choose it themselves.
int chooser_on_reply(sd_bus_message* m, void* context, sd_bus_error*) {
    auto& call = *static_cast<chooser_call*>(context);
    if (sd_bus_message_is_method_error(m, nullptr)) {
        call.state = chooser_unavailable;
        return 0;
    }
    const char* path = nullptr;
    if (sd_bus_message_read(m, "o", &path) < 0 || !path) {
        call.state = chooser_unavailable;
        return 0;
    }
    if (call.request_path != path && chooser_watch(sd_bus_message_get_bus(m), call, path) < 0)
        call.state = chooser_unavailable;
    return 0;
}

// The request object the portal makes for our token: the sender's unique name without its ":"
// and with "_" for ".".
std::string request_path_for(const char* unique_name, const std::string& token) {
    std::string sender(unique_name && unique_name[0] == ':' ? unique_name + 1 : "");
    for (char& c : sender)
        if (c == '.') c = '_';
    return std::string("/org/freedesktop/portal/desktop/request/") + sender + "/" + token;
}

int append_filter(sd_bus_message* m, const file_chooser_request& r) {
    std::string lower(r.pattern);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (sd_bus_message_open_container(m, 'r', "sa(us)") < 0 ||
        sd_bus_message_append(m, "s", r.filter_name) < 0 ||
        sd_bus_message_append(m, "a(us)", 2, 0u, r.pattern, 0u, lower.c_str()) < 0)
        return -1;
    return sd_bus_message_close_container(m);
}

int append_options(sd_bus_message* m, const file_chooser_request& r, const std::string& token) {
    if (sd_bus_message_open_container(m, 'a', "{sv}") < 0) return -1;
    int ok = sd_bus_message_append(m, "{sv}", "handle_token", "s", token.c_str());
    ok = ok < 0 ? ok : sd_bus_message_append(m, "{sv}", "modal", "b", 1);
    ok = ok < 0 ? ok : sd_bus_message_append(m, "{sv}", "multiple", "b", 0);
    if (ok >= 0 && r.pattern && r.pattern[0]) {
        ok = sd_bus_message_open_container(m, 'e', "sv");
        ok = ok < 0 ? ok : sd_bus_message_append(m, "s", "filters");
        ok = ok < 0 ? ok : sd_bus_message_open_container(m, 'v', "a(sa(us))");
        ok = ok < 0 ? ok : sd_bus_message_open_container(m, 'a', "(sa(us))");
        ok = ok < 0 ? ok : append_filter(m, r);
        ok = ok < 0 ? ok : sd_bus_message_close_container(m);
        ok = ok < 0 ? ok : sd_bus_message_close_container(m);
        ok = ok < 0 ? ok : sd_bus_message_close_container(m);
    }
    char folder[PATH_MAX];
    if (ok >= 0 && r.folder && r.folder[0] && realpath(r.folder, folder)) {
        // The folder is a byte array with its terminating zero.
        ok = sd_bus_message_open_container(m, 'e', "sv");
        ok = ok < 0 ? ok : sd_bus_message_append(m, "s", "current_folder");
        ok = ok < 0 ? ok : sd_bus_message_open_container(m, 'v', "ay");
        ok = ok < 0 ? ok : sd_bus_message_append_array(m, 'y', folder, std::strlen(folder) + 1);
        ok = ok < 0 ? ok : sd_bus_message_close_container(m);
        ok = ok < 0 ? ok : sd_bus_message_close_container(m);
    }
    return ok < 0 ? ok : sd_bus_message_close_container(m);
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// "file:///a%20b" to "/a b"; empty for another scheme or a host other than the local one.
std::string path_of_uri(const std::string& uri) {
    constexpr std::string_view scheme = "file://";
    if (uri.compare(0, scheme.size(), scheme) != 0) return {};
    std::size_t start = uri.find('/', scheme.size());
    if (start == std::string::npos) return {};
    const std::string host = uri.substr(scheme.size(), start - scheme.size());
    if (!host.empty() && host != "localhost") return {};
    std::string path;
    for (std::size_t i = start; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size() && hex_value(uri[i + 1]) >= 0 &&
            hex_value(uri[i + 2]) >= 0) {
            path += static_cast<char>(hex_value(uri[i + 1]) * 16 + hex_value(uri[i + 2]));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    return path;
}

int chooser_run(sd_bus* bus, const file_chooser_request& r, chooser_call& call,
                chooser_keep_alive keep_alive, void* context) {
    const char* unique = nullptr;
    if (sd_bus_get_unique_name(bus, &unique) < 0) return chooser_unavailable;
    static int serial = 0;
    const std::string token = "evoka" + std::to_string(getpid()) + "_" + std::to_string(++serial);
    if (chooser_watch(bus, call, request_path_for(unique, token)) < 0) return chooser_unavailable;

    sd_bus_message* m = nullptr;
    if (sd_bus_message_new_method_call(bus, &m, chooser_service, chooser_object, chooser_interface,
                                       "OpenFile") < 0)
        return chooser_unavailable;
    int ok = sd_bus_message_append(m, "ss", "", r.title ? r.title : "");
    ok = ok < 0 ? ok : append_options(m, r, token);
    sd_bus_slot* reply = nullptr;
    ok = ok < 0
             ? ok
             : sd_bus_call_async(bus, &reply, m, chooser_on_reply, &call, chooser_call_timeout_us);
    sd_bus_message_unref(m);
    if (ok < 0) return chooser_unavailable;

    while (call.state == state_waiting) {
        int processed;
        while ((processed = sd_bus_process(bus, nullptr)) > 0 && call.state == state_waiting) {}
        if (processed < 0) call.state = chooser_unavailable;
        if (call.state != state_waiting) break;
        if (keep_alive && keep_alive(context)) {
            // Abandoned: the portal is asked to close its dialog; no answer is awaited.
            sd_bus_call_method_async(bus, nullptr, chooser_service, call.request_path.c_str(),
                                     request_interface, "Close", nullptr, nullptr, "");
            sd_bus_flush(bus);
            call.state = chooser_cancelled;
            break;
        }
        if (sd_bus_wait(bus, chooser_wait_us) < 0) call.state = chooser_unavailable;
    }
    sd_bus_slot_unref(reply);
    return call.state;
}

}  // namespace

int file_chooser_open(const file_chooser_request& request, char* path, std::size_t size,
                      chooser_keep_alive keep_alive, void* context) {
    if (size > 0) path[0] = 0;
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return chooser_unavailable;
    chooser_call call;
    int result = chooser_run(bus, request, call, keep_alive, context);
    sd_bus_slot_unref(call.match);
    sd_bus_flush_close_unref(bus);
    if (result != chooser_chosen) return result;
    const std::string name = path_of_uri(call.uri);
    if (name.empty() || name.size() >= size || !path_exists(name.c_str()))
        return chooser_unavailable;
    copy_text(path, size, name);
    return chooser_chosen;
}
