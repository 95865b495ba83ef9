#pragma once
// Every code the Orlix library hands out, by family, and one function for their texts.

// Command results: what every text-frame command function returns. A result above 3 is
// the status the instrument put in its reply (1..255); a status of 1, 2 or 3 returns the
// same number as the codes below and is told apart by Orlix_WynikJestStatusem (frame.h).
enum OrlixResult {
    ORLIX_OK = 0,
    ORLIX_BAD_ARGUMENT = 1, // found before anything is sent
    ORLIX_SEND_ERROR = 2,   // a flush or a write left the link error state non-zero
    ORLIX_NO_REPLY = 3,     // no reply, or a reply that failed a check
    ORLIX_CANCELLED = 4,    // cancelled by the user (modem functions only)
};

// Link error state (Orlix_BladLacza): 0, the time-out, a negative serial-port error of the
// platform (RS232_*), or a positive error code of the TCP relay.
enum OrlixLinkError {
    ORLIX_ERR_NONE = 0,
    ORLIX_ERR_TIMEOUT = -99, // also: no relay answer, relay not connected, read past its buffer
};

// Orlix_StatusOdpowiedzi when no reply header was read in the last exchange.
enum { ORLIX_STATUS_NONE = -1 };

enum OrlixCodeFamily {
    ORLIX_CODE_RESULT,     // a command result
    ORLIX_CODE_LINK_ERROR, // a link error state
    ORLIX_CODE_STATUS,     // an instrument's reply status
};

// Tekst wyniku: the text of a code of the given family (never null).
const char* Orlix_TekstWyniku(OrlixCodeFamily family, int code);
