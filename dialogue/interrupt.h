// The interrupt request (Ctrl-C, SIGINT): instead of ending at once, the run
// asks whether to quit.
//
// The handler only raises a flag. SIGINT stays blocked except while the line
// reader waits for input (ppoll unblocks it atomically), so a request can only
// land where the reader looks for it: either it cuts a wait short at once, or,
// when it arrives while the program computes or writes, it is answered at the
// start of the next read.
#pragma once

#include <csignal>

namespace tamrel {

struct dialogue_io;

// The SIGINT handler: raises the request flag, nothing else.
extern "C" void on_interrupt(int signal_number);

// Registers on_interrupt for SIGINT, without SA_RESTART, and blocks SIGINT
// outside the reader's waits. False when the handler cannot be set.
bool arm_interrupt();

// Further requests are dropped while the quit question is open.
void ignore_interrupt();

// Takes (and clears) a pending request.
bool take_interrupt_request();

// Raises the flag as the handler does; for tests and the reader's own use.
void request_interrupt();

// Waits until fd is ready for events (POLLIN, POLLOUT), with SIGINT let through
// meanwhile, atomically: false when a request cut the wait short; true when fd
// is ready and on any other outcome (hung up, not pollable), which the
// caller's read or write then meets.
bool wait_letting_interrupt_through(int fd, short events);

// Where a line read may start or was cut short: when a request is pending, asks
// "...Enter a Q to Quit, anything else to Continue..." on the keyboard, with
// further requests ignored. Q or q quits (io.quit); anything else, the end of
// standard input too, re-arms and returns so the dialogue goes on.
void answer_pending_interrupt(dialogue_io& io);

}  // namespace tamrel
