#pragma once
// Which local program a loopback peer is: a single-player server accepts its player only from
// the client that started it, and that client is the only program whose UDP socket holds the
// peer's port. Linux: the socket's inode from /proc/net/udp, then the process's descriptors in
// /proc/<pid>/fd. Works for processes of the same user (the client that started the server is).
// Any thread.

#include <cstdint>

// True when a UDP socket of process pid is bound to this port on 127.0.0.1 or on every address.
// False when no such socket exists or the process cannot be inspected.
bool IsUdpPortOwnedBy(uint16_t port, int pid);
