// A clean stop on SIGINT or SIGTERM: the first signal only sets a flag that
// a long computation polls between two steps, so that it can finish the
// step, save its state and end in order; a second signal ends the process
// at once, as the signal normally does.
#pragma once

namespace mc {

/// Installs the handlers for SIGINT and SIGTERM (once per process; a signal
/// that is ignored stays ignored). The second signal runs the handler that
/// was installed before (for instance remove_temporaries_on_interrupt's),
/// then the default action.
void catch_stop_signals();

/// Whether a stop signal arrived since catch_stop_signals.
bool stop_signal_received();

/// The signal that arrived (SIGINT or SIGTERM), 0 when none did.
int stop_signal_number();

/// The exit status of a program that stopped on that signal: 128 + its
/// number (130 for SIGINT, 143 for SIGTERM).
int stop_exit_status();

}  // namespace mc
