// A second JACK client of a test, on the test's own server: capture ports of its own marked
// physical (so the program takes them for a card's inputs and connects to them), which it can
// unregister or take away by closing, and a process callback that can be made to overrun the
// period once, which the server reports to every client as an xrun.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

class jack_peer {
  public:
    // Opens and activates client `name` on `server` with `capture` physical capture ports
    // ("capture_1", ...) that play silence; ready() says whether all of it worked.
    jack_peer(const std::string& server, const char* name, int capture) {
        jack_status_t status{};
        client_ = jack_client_open(name, jack_options_t(JackNoStartServer | JackServerName),
                                   &status, server.c_str());
        if (!client_) return;
        for (int k = 0; k < capture; ++k) {
            char port[32];
            std::snprintf(port, sizeof port, "capture_%d", k + 1);
            jack_port_t* p = jack_port_register(client_, port, JACK_DEFAULT_AUDIO_TYPE,
                                                JackPortIsOutput | JackPortIsPhysical, 0);
            if (!p) return;
            ports_.push_back(p);
        }
        for (size_t k = 0; k < ports_.size() && k < max_ports; ++k)
            live_[k].store(ports_[k]);
        jack_set_process_callback(client_, on_process, this);
        ready_ = jack_activate(client_) == 0;
    }

    ~jack_peer() { close(); }
    jack_peer(const jack_peer&) = delete;
    jack_peer& operator=(const jack_peer&) = delete;

    bool ready() const { return ready_; }

    // Unregisters capture port k (0-based); the server first removes its connections.
    bool drop_capture(size_t k) {
        if (!client_ || k >= ports_.size() || !ports_[k]) return false;
        live_[k].store(nullptr);
        // The process callback may hold the port for the cycle under way: let one go by.
        wait_cycles(2);
        const bool ok = jack_port_unregister(client_, ports_[k]) == 0;
        ports_[k] = nullptr;
        return ok;
    }

    // The next process callback takes `ms` milliseconds; overran() says when it has. The caller
    // is not held up, so it can go on polling what it runs meanwhile.
    void overrun_once(int ms) {
        overran_.store(false);
        stall_ms_.store(ms);
    }
    bool overran() const { return overran_.load(); }

    // Deactivates and closes the client: its ports and their connections go with it.
    void close() {
        if (client_) jack_client_close(client_);
        client_ = nullptr;
        ports_.clear();
    }

  private:
    static constexpr size_t max_ports = 8;

    static int on_process(jack_nframes_t n, void* arg) {
        auto* self = static_cast<jack_peer*>(arg);
        for (auto& live : self->live_)
            if (jack_port_t* p = live.load())
                if (void* b = jack_port_get_buffer(p, n)) std::memset(b, 0, sizeof(float) * n);
        if (const int ms = self->stall_ms_.load(); ms > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            self->stall_ms_.store(0);
            self->overran_.store(true);
        }
        self->cycles_.fetch_add(1);
        return 0;
    }

    void wait_cycles(long count) {
        const long until = cycles_.load() + count;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (cycles_.load() < until && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    jack_client_t* client_ = nullptr;
    std::vector<jack_port_t*> ports_;
    std::atomic<jack_port_t*> live_[max_ports];
    std::atomic<int> stall_ms_{0};
    std::atomic<bool> overran_{false};
    std::atomic<long> cycles_{0};
    bool ready_ = false;
};
