#include "mc/base/stop_signal.hpp"

#include <signal.h>

#include <utility>

namespace mc {

namespace {

volatile sig_atomic_t received_signal = 0;
// The handlers installed before (for instance the one that removes
// temporary files), which the second signal runs.
struct sigaction earlier_int {}, earlier_term {};

extern "C" void on_stop_signal(int number) {
    if (received_signal == 0) {
        received_signal = number;
        return;
    }
    // The second signal: what it would have done without us, at once.
    const struct sigaction& earlier = number == SIGINT ? earlier_int : earlier_term;
    if (earlier.sa_handler != SIG_DFL && earlier.sa_handler != SIG_IGN &&
        (earlier.sa_flags & SA_SIGINFO) == 0) {
        earlier.sa_handler(number);
    }
    signal(number, SIG_DFL);
    raise(number);
}

}  // namespace

void catch_stop_signals() {
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = on_stop_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (auto [number, earlier] : {std::pair{SIGINT, &earlier_int}, {SIGTERM, &earlier_term}}) {
            sigaction(number, nullptr, earlier);
            // A signal the caller ignores (nohup, a shell's background job) stays ignored.
            if (earlier->sa_handler == SIG_IGN) continue;
            sigaction(number, &action, nullptr);
        }
        return true;
    }();
    static_cast<void>(installed);
}

bool stop_signal_received() { return received_signal != 0; }

int stop_signal_number() { return received_signal; }

int stop_exit_status() { return 128 + received_signal; }

}  // namespace mc
