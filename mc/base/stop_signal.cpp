#include "mc/base/stop_signal.hpp"

#include <signal.h>

namespace mc {

namespace {

volatile sig_atomic_t received_signal = 0;

extern "C" void on_stop_signal(int number) {
    if (received_signal != 0) {
        // The second signal: the default action, at once.
        signal(number, SIG_DFL);
        raise(number);
        return;
    }
    received_signal = number;
}

}  // namespace

void catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool stop_signal_received() { return received_signal != 0; }

int stop_signal_number() { return received_signal; }

int stop_exit_status() { return 128 + received_signal; }

}  // namespace mc
