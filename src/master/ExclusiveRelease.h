#pragma once

// A device made exclusive (TIOCEXCL) keeps that flag after its descriptor is closed while
// anyone else holds it open, as the virtual load holds its pseudo-terminal: every later open
// by an ordinary user is then refused. The master clears it before it closes; these
// functions cover the ends that skip the destructor: a stop signal or a broken pipe that
// would end the program by default clears every registered descriptor first.

namespace pelmora::ctl {

// Registers fd for clearing on a fatal stop signal; installs the handlers on first use for
// every such signal still at its default action (a program that waits for the signals
// itself, blocked, keeps its own way).
void ReleaseExclusiveOnSignal(int fd);
// Before fd is closed.
void ForgetExclusive(int fd);

}  // namespace pelmora::ctl
