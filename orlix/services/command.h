#pragma once
// The one way a text-frame command is built and run: its request and reply fields as lists,
// the command record made here. Every command of the library and of the coordinator goes
// through it.
//
//   Orlix_Rozkaz(address, 0x0E, {{ORLIX_FIELD_HEX2, 0, &index, nullptr}},
//                {{ORLIX_FIELD_HEX2, 0, nullptr, &first}, ...});

#include "orlix/link/frame.h"

#include <initializer_list>

using OrlixFields = std::initializer_list<OrlixField>;

// Rozkaz: run command code at address, the request fields sent in order and the reply
// fields filled in order; replyDelay seconds between the end byte and reading the reply.
// An OrlixResult or the reply's status (Orlix_WykonajRozkaz).
inline int Orlix_Rozkaz(unsigned char address, int code, OrlixFields request, OrlixFields reply,
                        double replyDelay = 0.0) {
    const OrlixCommand command = {address,
                                  code,
                                  request.size() > 0 ? request.begin() : nullptr,
                                  static_cast<int>(request.size()),
                                  reply.size() > 0 ? reply.begin() : nullptr,
                                  static_cast<int>(reply.size()),
                                  replyDelay};
    return Orlix_WykonajRozkaz(&command);
}
