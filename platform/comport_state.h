#pragma once
// What a serial connector looks like from here: whether COM<N> maps to an existing device
// (winpath.h's mapping, the one the link opens) and whether another program holds it.

enum ComPortState {
    COM_PORT_ABSENT = 0, // no device behind the port number
    COM_PORT_FREE = 1,   // the device opens
    COM_PORT_BUSY = 2,   // another program holds it (exclusive open or a lock on the device)
};

ComPortState GetComPortState(int port);
