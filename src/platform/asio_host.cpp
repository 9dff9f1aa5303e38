// The ASIO-type host's driver list and the dispatch of its calls to the loaded driver.
#include "platform/asio_host.h"

#include "base/text_field.h"
#include "platform/asio_driver.h"
#include "platform/asio_jack.h"

namespace {

// Touched only by the host caller's thread.
struct asio_list {
    // Kept apart from `count` so that an empty list still counts as filled and is not enumerated
    // again on each call.
    bool listed;
    int count;
    asio_driver_entry drivers[asio_max_drivers];
    // Points into `drivers`, so the array must not be overwritten while this is set.
    const asio_driver_entry* loaded;  // nullptr when none
};
asio_list host;

asio_list& listed_drivers() {
    auto& h = host;
    // The search for servers runs once; one that starts later appears only after
    // `asio_host_reset`.
    if (!h.listed) {
        h.count = asio_jack_drivers(h.drivers, asio_max_drivers);
        h.listed = true;
    }
    return h;
}

const asio_driver_ops* ops() {
    return host.loaded ? host.loaded->ops : nullptr;
}

}  // namespace

int asio_sample_bytes(long type) {
    return type == asio_int24_lsb ? 3 : 4;
}

int asio_driver_count() {
    return listed_drivers().count;
}

const char* asio_driver_name(int index) {
    auto& h = listed_drivers();
    // The text belongs to the list, so the pointer must not be kept across an install or a reset.
    return index >= 0 && index < h.count ? h.drivers[index].name : "";
}

const char* asio_driver_description(int index) {
    auto& h = listed_drivers();
    return index >= 0 && index < h.count ? h.drivers[index].description : "";
}

int asio_load_driver(const char* name) {
    auto& h = listed_drivers();
    // The old driver goes before the name is looked up, so a failed load, even for an unknown or
    // null name, leaves nothing loaded.
    if (h.loaded) asio_exit();
    for (int i = 0; name && i < h.count; ++i) {
        if (!same_text_nocase(h.drivers[i].name, name)) continue;
        // The first entry with the name, ignoring case, decides; a later duplicate is not tried.
        // `loaded` is set only after success, so `asio_exit` is never sent to a driver that
        // refused to load.
        if (h.drivers[i].ops->load(h.drivers[i].context) != asio_ok) return asio_not_present;
        h.loaded = &h.drivers[i];
        return asio_ok;
    }
    return asio_not_present;
}

void asio_host_install(const asio_driver_entry* drivers, int count) {
    auto& h = host;
    // Must come before the copy, which overwrites the entry `loaded` points to. Entries beyond
    // asio_max_drivers are dropped.
    if (h.loaded) asio_exit();
    h.count = 0;
    for (int i = 0; i < count && i < asio_max_drivers; ++i)
        h.drivers[h.count++] = drivers[i];
    // Marks the installed list as filled, even with count 0; otherwise the next query would
    // replace it with the JACK servers.
    h.listed = true;
}

void asio_host_reset() {
    // The driver is shut down while its entry and context still exist; only then are the JACK side
    // released and the list cleared. The next query enumerates afresh.
    if (host.loaded) asio_exit();
    asio_jack_release();
    host = asio_list{};
}

// [SECTION] Dispatch

int asio_init(asio_driver_info* info) {
    // The pattern of the calls below: with no driver loaded they answer asio_not_present,
    // otherwise the driver's own result is passed on unchanged.
    return ops() ? ops()->init(info) : asio_not_present;
}

int asio_exit() {
    if (!ops()) return asio_not_present;
    // The driver's exit runs while it is still the loaded one; clearing the pointer first would
    // leave `ops()` null here.
    ops()->exit();
    host.loaded = nullptr;
    return asio_ok;
}

int asio_get_channels(long* inputs, long* outputs) {
    return ops() ? ops()->get_channels(inputs, outputs) : asio_not_present;
}

int asio_get_channel_info(asio_channel_info* info) {
    // A null `info` gets the same answer as no driver, so the driver can rely on a valid pointer.
    return ops() && info ? ops()->get_channel_info(info) : asio_not_present;
}

int asio_can_sample_rate(double rate) {
    return ops() ? ops()->can_sample_rate(rate) : asio_not_present;
}

int asio_set_sample_rate(double rate) {
    return ops() ? ops()->set_sample_rate(rate) : asio_not_present;
}

int asio_get_sample_rate(double* rate) {
    return ops() && rate ? ops()->get_sample_rate(rate) : asio_not_present;
}

int asio_get_buffer_size(long* minimum, long* maximum, long* preferred, long* granularity) {
    return ops() ? ops()->get_buffer_size(minimum, maximum, preferred, granularity)
                 : asio_not_present;
}

int asio_output_ready() {
    return ops() ? ops()->output_ready() : asio_not_present;
}

int asio_create_buffers(asio_buffer_info* infos, long count, long buffer_size,
                        const asio_callbacks* callbacks) {
    // Tested before the arguments, so without a driver the answer is asio_not_present even when
    // they are bad too. Whether the size suits the hardware is left to the driver.
    if (!ops()) return asio_not_present;
    if (!infos || count <= 0 || buffer_size <= 0 || !callbacks) return asio_invalid_parameter;
    return ops()->create_buffers(infos, count, buffer_size, callbacks);
}

int asio_dispose_buffers() {
    return ops() ? ops()->dispose_buffers() : asio_not_present;
}

int asio_get_latencies(long* input, long* output) {
    return ops() ? ops()->get_latencies(input, output) : asio_not_present;
}

int asio_start() {
    return ops() ? ops()->start() : asio_not_present;
}

int asio_stop() {
    return ops() ? ops()->stop() : asio_not_present;
}

int asio_get_sample_position(int64_t* samples, int64_t* time_ns) {
    return ops() ? ops()->get_sample_position(samples, time_ns) : asio_not_present;
}
