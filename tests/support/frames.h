#pragma once
// Frames and relay messages built by hand, apart from the program's and the simulator's
// own codecs (no Qt, no Orlix library).
//
//   text frame:     dest src tag code fields xor   (2 hex digits each, xor of the text)
//   on the line:    FF FF 00 <command text> 01      the command
//                   FF 00 <reply text> 01           the instrument's answer
//   relay message:  'b' | 4 hex digits N | N bytes  (a text frame's payload)
//                   'c' | 0004 | 4 hex digits       (the relay's error code)

#include <string>

// Two upper-case hex digits of the low byte; four of the low 16 bits.
std::string Hex2(int v);
std::string Hex4(int v);
// The xor of every character.
int Checksum(const std::string& text);
// The text followed by its checksum's two digits.
std::string WithChecksum(const std::string& text);

// Command text: dest, src, tag, code as 2 hex digits each, the fields, the checksum.
std::string commandText(int dest, int src, int tag, int code, const std::string& fields = "");
// The command's bytes on the serial line: FF FF 00 text 01.
std::string lineCommand(const std::string& text);
// A reply text with its checksum: dest, src, tag, status (2 digits), the fields.
std::string replyText(int dest, int src, int tag, const std::string& status,
                      const std::string& fields = "");
// A good reply to a command text: back to its source, from its destination, same tag.
std::string replyTo(const std::string& commandText, const std::string& status,
                    const std::string& fields = "");
// The instrument's answer on the line: FF 00 text 01.
std::string LineReply(const std::string& textWithChecksum);
// replyTo() as it comes on the line.
std::string Reply(const std::string& commandText, const std::string& status,
                  const std::string& fields = "");

// Relay messages: "b" with the payload, "c" with the relay's error code.
std::string relayData(const std::string& payload);
std::string relayError(int code);
// The "b" message carrying a line frame's text: the bytes after its 00, without the 01.
std::string relayDataOf(const std::string& lineFrame);

struct ReplyText {
    int dest = -1, src = -1, tag = -1, status = -1;
    std::string fields;      // between the status and the checksum
    bool checksumOk = false; // the last two digits are the xor of everything before them
};
// text: a reply's characters between 00 and 01 (or a relay "b" message's payload).
bool splitReply(const std::string& text, ReplyText* out);
// A reply frame off the line: skips bytes up to the 00, drops the 01.
bool splitLineReply(const std::string& bytes, ReplyText* out);
