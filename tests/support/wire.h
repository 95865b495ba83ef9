#pragma once
// The wires a link test runs over: a pseudo-terminal, one that echoes every byte as a
// two-wire bus does, the Orlix TCP relay on loopback, and the scripted line inside the
// process. Printed by name in test names and failure messages.
#include <ostream>
#include <string>
#include <tuple>

enum class Wire { Pty, PtyEcho, Tcp, Scripted };

inline std::string WireName(Wire w) {
    switch (w) {
    case Wire::Pty:
        return "Pty";
    case Wire::PtyEcho:
        return "PtyEcho";
    case Wire::Tcp:
        return "Tcp";
    case Wire::Scripted:
        return "Scripted";
    }
    return "?";
}

inline void PrintTo(Wire w, std::ostream* os) {
    *os << WireName(w);
}

// A name generator for tests parameterised by the wire alone.
struct WireParamName {
    template <class Info> std::string operator()(const Info& info) const {
        return WireName(info.param);
    }
};

// "PtyEcho_PodNrId": a name generator for tests parameterised by a wire and a case that
// has a name.
struct WireCaseName {
    template <class Info> std::string operator()(const Info& info) const {
        return WireName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    }
};
